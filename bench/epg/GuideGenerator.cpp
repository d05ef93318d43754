/*
 * Builds an XMLTV guide as one in-memory byte array: the header, a channel entry for each channel,
 * then each channel's programmes laid end to end. One seeded random generator feeds lengths, words
 * and optional elements in turn, so adding, removing or moving a draw changes everything generated
 * after it.
 */
#include "bench/epg/GuideGenerator.h"

#include <random>

namespace brevlin::bench {

namespace {

// The draws use the literal 17 for this list and 7 for the categories, so a change in length must
// be made there too.
const char *const kWords[] = {"News", "Weather", "Sport", "Cinema", "Documentary", "Music", "Kids", "Talk", "Quiz",
                              "Nachrichten", "Télévision", "Café", "Noticias", "Дневник", "Spor", "Çocuk", "Série"};
const char *const kCategories[] = {"News", "Sports", "Movie", "Series", "Kids", "Music", "Documentary"};

// Writes local time followed by its offset: midnight UTC on 4 March at -300 becomes
// "20240303190000 -0500". The sign is printed apart because integer division would lose it for
// offsets under an hour.
void stamp(QByteArray &out, const DateTime &utc, int offsetMinutes) {
    const CivilFields f = utc.addSeconds(int64_t(offsetMinutes) * 60).fields();
    out += QString::asprintf("%04d%02d%02d%02d%02d%02d %c%02d%02d", f.year, f.month, f.day, f.hour, f.minute, f.second,
                                offsetMinutes < 0 ? '-' : '+', std::abs(offsetMinutes) / 60, std::abs(offsetMinutes) % 60).toLatin1();
}

}  // namespace

DateTime guideStart() { return DateTime::fromMicros(1'709'510'400LL * DateTime::kMicrosPerSecond); }

QByteArray generateGuide(int channels, int days, unsigned seed) {
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    QByteArray out;
    // A size guess to limit regrowth; lengths average 45 minutes, so about 32 programmes a day,
    // not 48.
    out.reserve(qsizetype(channels) * days * 48 * 330);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n"
           "<tv generator-info-name=\"brevlin-bench\" source-info-name=\"bench\">\n";
    for (int c = 0; c < channels; ++c)
        out += QString::asprintf("  <channel id=\"ch%04d.bench\">\n    <display-name lang=\"en\">Channel %d</display-name>\n"
                                    "    <icon src=\"http://logos.example/ch%04d.png\" />\n  </channel>\n", c, c, c).toLatin1();
    const int offsets[] = {0, 60, -300};
    const DateTime end = guideStart().addDays(days);
    for (int c = 0; c < channels; ++c) {
        const int offset = offsets[c % 3];
        DateTime at = guideStart();
        int n = 0;
        // Only the start is tested, so the last programme can run up to an hour past the end.
        while (at.isBefore(end)) {
            const DateTime stop = at.addSeconds(int64_t(15 + 15 * pick(5)) * 60);
            // The parser benchmark counts "<programme " in these bytes to check its own total.
            out += "  <programme start=\"";
            stamp(out, at, offset);
            out += "\" stop=\"";
            stamp(out, stop, offset);
            out += QString::asprintf("\" channel=\"ch%04d.bench\">\n", c).toLatin1();
            out += "    <title lang=\"en\">";
            out += kWords[pick(17)];
            out += " &amp; ";
            out += kWords[pick(17)];
            out += QString::asprintf(" %d</title>\n", n).toLatin1();
            if (pick(4) == 0) out += QByteArray("    <title lang=\"de\">") + kWords[pick(17)] + "</title>\n";
            out += "    <desc lang=\"en\">";
            // 8 to 25 words, with a full stop after every fifth.
            for (int w = 0, words = 8 + pick(18); w < words; ++w) out += QByteArray(kWords[pick(17)]) + (w % 5 == 4 ? ". " : " ");
            out += "</desc>\n";
            out += QByteArray("    <category lang=\"en\">") + kCategories[pick(7)] + "</category>\n";
            if (pick(3) == 0) out += QString::asprintf("    <episode-num system=\"xmltv_ns\">%d.%d.</episode-num>\n", pick(9), pick(30)).toLatin1();
            if (pick(5) == 0) out += "    <rating system=\"VCHIP\"><value>TV-PG</value></rating>\n";
            out += "  </programme>\n";
            at = stop;
            ++n;
        }
    }
    out += "</tv>\n";
    return out;
}

}  // namespace brevlin::bench
