// Pure pieces of the player: failure classes and delays, the retry cursor, the per-open engine
// options, language detection, stream information formatting, resume positions, addresses.
#include "app/player/EngineOptions.h"
#include "app/player/FailurePlan.h"
#include "app/player/PlayerController.h"
#include "app/player/StreamInfo.h"
#include "app/player/TrackLanguage.h"
#include "app/player/engine/AttemptRecord.h"
#include "app/player/engine/StreamAddress.h"

#include "app/core/Json.h"

#include <QFile>
#include <algorithm>
#include <numeric>
#include <gtest/gtest.h>

namespace brevlin {
namespace {

using C = PlaybackFailureClass;

TEST(FailurePlan, ClassifiesNormalisedTexts) {
    // Several rows hold two signs and fix which one wins: "not found" over a refused connection, a
    // decoder failure over a timeout, a certificate failure over a reset. A 403 counts as a status
    // in the server's sentence, but not as a part of an address or inside 4030. Case is ignored.
    const std::pair<const char *, C> cases[] = {
        {"Server returned 403 Forbidden", C::credentialsRejected},
        {"failed http://h/live/403/x.ts", C::unknown},
        {"status 4030", C::unknown},
        {"Not Found after connection refused", C::contentUnavailable},
        {"moov atom not found", C::contentUnavailable},
        {"failed to create decoder; timeout", C::codecIncompatible},
        {"TCP: CONNECTION REFUSED", C::transientNetwork},
        {"ffmpeg: tls: Peer certificate failed verification | connection reset", C::certificateRejected},
        {"", C::unknown},
    };
    for (const auto &[text, cls] : cases) EXPECT_EQ(classifyFailure(text), cls) << text;
}

// The second argument is the number of the attempt. At 0 the server's wish is ignored and the
// delay is 200 ms. From 1 on a Retry-After is followed, including 0, but cut to 5 seconds. A rate
// limit that names no time waits 2 seconds.
TEST(FailurePlan, RetryDelays) {
    using namespace std::chrono;
    EXPECT_EQ(retryDelay("429 Retry-After: 30", 0), milliseconds(200));
    EXPECT_EQ(retryDelay("429 retry-after: 2", 1), seconds(2));
    EXPECT_EQ(retryDelay("429 retry-after: 0", 1), milliseconds(0));
    EXPECT_EQ(retryDelay("429 retry-after: 30", 1), seconds(5));
    for (int n : {1, 2, 3}) EXPECT_EQ(retryDelay("too many requests", n), seconds(2));
    // The ordinary backoff doubles from 200 ms: 200 × 2^4 = 3200. At 12 the doubling would give
    // 819,200, so the cap of 5000 applies.
    EXPECT_EQ(retryDelay("plain", 4), milliseconds(3200));
    EXPECT_EQ(retryDelay("plain", 12), milliseconds(5000));
    // Larger than any int: no value, so the ordinary backoff applies.
    EXPECT_EQ(retryAfter("Retry-After: 99999999999999999999"), std::nullopt);
    EXPECT_EQ(retryDelay("429 Retry-After: 99999999999999999999", 1), seconds(2));
}

// The first field steps from 0 to 1 while the second stays. From 2 it starts again at 0 with the
// second raised to 1, and a cursor whose second field is already 1 ends with nullopt. The last two
// checks start from the same cursor, so there the arguments alone decide between stopping and
// stepping.
TEST(FailurePlan, CursorSteps) {
    EXPECT_EQ((RetryCursor{2, 0, false}.advance(2, true, 3)), (RetryCursor{0, 1, true}));
    EXPECT_EQ((RetryCursor{2, 1, false}.advance(2, true, 3)), std::nullopt);
    EXPECT_EQ((RetryCursor{0, 0, true}.advance(2, true, 0)), std::nullopt);
    EXPECT_EQ((RetryCursor{0, 0, true}.advance(2, false, 3)), (RetryCursor{1, 0, true}));
}

// The lines of one failed open, in every order the engine may hand them out: one text, one class
// and one plan. The end closes the record; a line after it is no part of the attempt.
TEST(FailurePlan, AttemptRecordReadsTheSameInEveryArrivalOrder) {
    struct Case {
        std::vector<std::pair<const char *, bool>> lines;  // text, kept (at the wanted log level)
        C cls;
        bool rateLimited;
    };
    // In the second case the deciding 404 is a line below the wanted log level, and it must still
    // outweigh the kept "Connection reset". The third mixes a 429 with a 503: its class is
    // unknown, yet it counts as rate limited.
    const Case cases[] = {
        {{{"ffmpeg: http: HTTP error 403 Forbidden", true}, {"stream: Failed to open.", true}, {"cplayer: loading", true}},
         C::credentialsRejected, false},
        {{{"ffmpeg: http: HTTP error 404 Not Found", false}, {"ffmpeg: tcp: Connection reset", true}, {"stream: Failed to open.", true}},
         C::contentUnavailable, false},
        {{{"ffmpeg: http: HTTP error 429 Too Many Requests", true}, {"ffmpeg: http: Server returned 503", true}, {"stream: Failed.", true}},
         C::unknown, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lines.front().first);
        std::vector<size_t> order(c.lines.size());
        // next_permutation reaches every order only when it starts from the sorted one. Three
        // lines give 3! = 6 rounds.
        std::iota(order.begin(), order.end(), 0);
        std::optional<QString> first;
        do {
            AttemptRecord record;
            for (size_t i : order) record.addLine(QString::fromUtf8(c.lines[i].first), c.lines[i].second);
            record.close("loading failed");
            record.addLine("ffmpeg: http: HTTP error 401 Unauthorized");
            const QString text = record.text();
            if (!first) first = text;
            EXPECT_EQ(text, *first);
            EXPECT_EQ(classifyFailure(text), c.cls) << text.toStdString();
            EXPECT_EQ(isRateLimited(text), c.rateLimited);
            // A rate limit without a time waits 2000 ms; the others get the ordinary backoff for
            // attempt 1, 200 × 2 = 400.
            EXPECT_EQ(retryDelay(text, 1), c.rateLimited ? std::chrono::milliseconds(2000) : std::chrono::milliseconds(400));
        } while (std::next_permutation(order.begin(), order.end()));
    }
}

// An attempt that says more than the record keeps: a stream that repeats one complaint for every
// segment, and the one line that names the cause, first, last or between them. The cause is kept
// whichever way they arrive, and the text stays short however long the engine goes on.
TEST(FailurePlan, AttemptRecordKeepsTheCauseAmongManyLines) {
    const QString cause = "ffmpeg: tcp: Connection to tcp://127.0.0.1:9 failed: Connection refused";
    const auto segment = [](int n) { return QString("ffmpeg/demuxer: hls: Failed to open segment %1 of playlist 0").arg(n); };
    struct Case {
        int segments;
        int causeAt;
    };
    const Case cases[] = {{16, 0}, {16, 16}, {16, 7}, {5000, 0}, {5000, 5000}};
    std::optional<QString> sixteen;
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.segments << " segments, the cause at " << c.causeAt);
        AttemptRecord record;
        // Writes one line more than there are segments, the extra one being the cause. After it
        // the index is shifted by one, so the segment numbers have no gap: with 16 segments and
        // the cause at 7, i = 6 writes segment 6, i = 7 the cause and i = 8 segment 7.
        for (int i = 0; i <= c.segments; ++i) record.addLine(i == c.causeAt ? cause : segment(i < c.causeAt ? i : i - 1));
        record.close("loading failed");
        const QString text = record.text();
        EXPECT_EQ(classifyFailure(text), C::transientNetwork) << text.toStdString();
        // The 5000 lines come to over 300,000 characters, so the record has to drop most of them
        // and still keep the cause.
        EXPECT_LT(text.size(), 4096);
        // The three runs with 16 segments must give the same text wherever the cause stood. The
        // long runs are held only to the class and the length.
        if (c.segments == 16) {
            if (!sixteen) sixteen = text;
            EXPECT_EQ(text.toStdString(), sixteen->toStdString());
        }
    }
}

// Flattens the table for lookups by name. A value that is not a string shows as "<list>", and a
// repeated name would keep its last value, which is why the live table's size is checked on the
// list itself.
std::map<QString, QString> asMap(const QList<EngineOption> &t) {
    std::map<QString, QString> m;
    for (const auto &o : t) m[o.name] = std::holds_alternative<QString>(o.value) ? std::get<QString>(o.value) : "<list>";
    return m;
}

TEST(EngineOptions, LiveAndMovieTables) {
    auto live = engineOptionTable({.live = true, .preferredLanguage = "pt", .userAgent = "UA"});
    EXPECT_EQ(live.size(), 19);
    auto m = asMap(live);
    EXPECT_EQ(m["network-timeout"], "30");
    EXPECT_EQ(m["demuxer-lavf-probesize"], "5000000");
    EXPECT_EQ(m["slang"], "pt");
    EXPECT_FALSE(m["demuxer-lavf-o"].contains("file")) << "no local files for network media";
    // Also proves that the option is there: operator[] makes an empty text for an absent name,
    // with which the check for "file" alone would pass.
    EXPECT_TRUE(m["demuxer-lavf-o"].contains("fflags=+nobuffer+discardcorrupt+flush_packets"));
    auto movie = asMap(engineOptionTable({.live = false, .preferredLanguage = "tr", .userAgent = "UA"}));
    EXPECT_EQ(movie.size(), 17u);
    EXPECT_EQ(movie["force-seekable"], "yes");
    // Turkish is widened to several spellings that a track may carry, in order of preference,
    // whereas "pt" above is passed on as it is.
    EXPECT_EQ(movie["slang"], "tur,tr,turkish,tur-TR");
    // Absence is checked with count(), since reading through operator[] would insert the name.
    EXPECT_EQ(movie.count("demuxer-seekable-cache"), 0u);
}

// The number picks a built-in agent, but a User-Agent header takes its place whatever its case or
// the number. Line breaks are removed rather than ending the value, so text after them stays
// inside the same header. If nothing is left after cleaning, the built-in agent returns.
TEST(EngineOptions, AgentsAndHeaders) {
    EXPECT_EQ(userAgentFor({}, 0), "Firefox/140.0");
    EXPECT_EQ(userAgentFor({}, 3), "VLC/3.0.21 LibVLC/3.0.21");
    EXPECT_EQ(userAgentFor({{"USER-AGENT", "Box/2"}}, 1), "Box/2");
    EXPECT_EQ(userAgentFor({{"User-Agent", " Box/2\r\nX-Injected: 1"}}, 0), "Box/2X-Injected: 1");
    EXPECT_EQ(userAgentFor({{"User-Agent", "\r\n"}}, 0), "Firefox/140.0");
    // Four entries are dropped: User-Agent, the value that is blank once cleaned, Cookie, and the
    // name containing a space. A comma inside a value does not split it.
    EXPECT_EQ(headerFieldList({{"Accept-Language", "en, tr"}, {"User-Agent", "x"}, {"X-Blank", " \t\x01"},
                               {"Cookie", "a=b"}, {"Bad Name", "v"}, {"X-Split", "a\r\nInjected: 1"}}),
              (QStringList{"Accept-Language: en, tr", "X-Split: aInjected: 1"}));
    // The caller's "accept" supplies the value of the Accept header, under its usual spelling and
    // without a second entry.
    EXPECT_EQ(mediaRequestHeaders("A", {{"accept", "video/*"}}),
              (HeaderList{{"User-Agent", "A"}, {"Accept", "video/*"}, {"Connection", "keep-alive"}}));
}

TEST(TrackLanguage, Detection) {
    struct Case {
        const char *title, *field, *code, *qualifier;
    };
    // A language field that is recognised wins over the title, so "English" with "de" gives de;
    // the unknown "xx" falls back to the title. The "fr" within a web address is not taken for a
    // language, and the dotted capital İ must match as well as the plain i.
    const Case cases[] = {
        {nullptr, "tur", "tr", ""},        {nullptr, "Türkçe", "tr", ""},    {"Türkçe Altyazı", "", "tr", ""},
        {"English [Forced]", nullptr, "en", "forced"}, {"SDH English", nullptr, "en", "sdh"},
        {nullptr, "en-GB", "en", ""},      {"German", "xx", "de", ""},       {"English", "de", "de", ""},
        {"www.fr.net English", nullptr, "en", ""},     {"İngilizce", nullptr, "en", ""}, {"ingilizce", nullptr, "en", ""},
    };
    // Keeps null and "" apart: null means the track has no such field, "" that the field is
    // present but empty.
    auto opt = [](const char *s) { return s ? std::optional(QString::fromUtf8(s)) : std::nullopt; };
    for (const auto &c : cases) {
        auto d = detectTrackLanguage(opt(c.title), opt(c.field));
        ASSERT_TRUE(d) << c.title << c.field;
        EXPECT_EQ(*d, (TrackLanguage{c.code, c.qualifier})) << (c.title ? c.title : c.field);
    }
    EXPECT_EQ(detectTrackLanguage(opt("Track 1"), std::nullopt), std::nullopt);
}

// An exact match of language and qualifier comes first, so an empty qualifier finds the unmarked
// track 3. With no commentary track the search still answers within the language, here with track
// 2. A language that no track has gives nullopt.
TEST(TrackLanguage, FindSubtitleTrack) {
    const std::vector<MediaTrack> subs{{"auto", {}, {}}, {"1", "English [Forced]", "eng"}, {"2", "English SDH", "eng"},
                                       {"3", std::nullopt, "eng"}};
    EXPECT_EQ(findSubtitleTrack(subs, "en", "forced")->id, "1");
    EXPECT_EQ(findSubtitleTrack(subs, "en", "")->id, "3");
    EXPECT_EQ(findSubtitleTrack(subs, "en", "commentary")->id, "2");
    EXPECT_EQ(findSubtitleTrack(subs, "tr", ""), std::nullopt);
}

// Absent or unusable values show a dash instead of a zero. A bitrate changes unit at 1,000,000,
// before rounding, so 999,999 still reads "1000 kbps". An audio bitrate without a codec is not
// shown on its own, and the decoder value "no" is replaced by the label passed in.
TEST(StreamInfo, Formatting) {
    auto o = [](const char *s) { return s ? std::optional(QString::fromUtf8(s)) : std::nullopt; };
    EXPECT_EQ(formatResolution(o("1280"), o("0")), "—");
    EXPECT_EQ(formatResolution(o("1920"), o("1080")), "1920×1080");
    EXPECT_EQ(formatCodec(o("hevc (High Efficiency Video Coding)")), "HEVC");
    EXPECT_EQ(formatCodec(std::nullopt), "—");
    EXPECT_EQ(formatFrameRate(o("23.976")), "23.98 fps");
    EXPECT_EQ(formatFrameRate(o("50.0")), "50 fps");
    EXPECT_EQ(formatFrameRate(o("0")), "—");
    EXPECT_EQ(formatBitrate(o("999999")), "1000 kbps");
    EXPECT_EQ(formatBitrate(o("1000000")), "1.0 Mbps");
    EXPECT_EQ(formatAudio(o("aac"), std::nullopt), "AAC");
    EXPECT_EQ(formatAudio(std::nullopt, o("128000")), "—");
    EXPECT_EQ(formatAudio(o("aac"), o("128000")), "AAC · 128 kbps");
    EXPECT_EQ(formatDecoder(o("no"), "SW"), "SW");
    EXPECT_EQ(formatDecoder(o("vaapi"), "SW"), "vaapi");
    EXPECT_EQ(formatBuffer(o("12.6")), "13 s");
    EXPECT_EQ(formatBuffer(o("-1")), "—");
}

// Positions are in seconds, and 0 means starting over. That is the answer near the start (5) and
// near the end, as 5130 / 5400 is exactly 0.95. Without a known duration there is no end to
// compare with, so the position is kept.
TEST(Resume, Positions) {
    EXPECT_EQ(resumePositionFor(5, 5400), 0);
    EXPECT_EQ(resumePositionFor(5130, 5400), 0);  // 95 %
    EXPECT_EQ(resumePositionFor(5380, 5400), 0);  // 20 s before the end
    EXPECT_EQ(resumePositionFor(900, 5400), 900);
    EXPECT_EQ(resumePositionFor(900, std::nullopt), 900);
}

TEST(StreamAddress, OnlyNetworkSchemes) {
    for (const char *ok : {"http://h/a", "HTTPS://h/a", "rtmp://h/x", "udp://239.0.0.1:1234"}) EXPECT_TRUE(isNetworkStreamAddress(QString::fromUtf8(ok))) << ok;
    for (const char *no : {"file:///etc/passwd", "data:video/mp4;base64,AAAA", "av://lavfi:x", "/etc/passwd", "edl://x", "http:///nohost"})
        EXPECT_FALSE(isNetworkStreamAddress(QString::fromUtf8(no))) << no;
}

// Every text the player can show has a translation: a missing key would reach the screen raw.
TEST(PlayerTexts, EveryKeyIsTranslated) {
    // Needs BREVLIN_SOURCE_DIR to name the source tree. If it is unset the path starts at /assets,
    // and the test stops at the next check unless such a file exists.
    QFile f(qEnvironmentVariable("BREVLIN_SOURCE_DIR") + "/assets/translations/en_US.json");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const auto json = parseJson(f.readAll());
    ASSERT_TRUE(json && json->is_object());
    QStringList missing;
    // Translates nothing: it notes each key that the file lacks and returns the key, so running
    // the real text builders below collects the keys they ask for.
    auto localize = [&](const QString &key) {
        if (!json->contains(key.toStdString())) missing.append(key);
        return key;
    };
    // Casting the index to the enum relies on the codes being numbered from 0 without gaps.
    for (size_t i = 0; i < enumCount<PlayerFailureCode>(); ++i) localize(failureMessageKey(PlayerFailureCode(i)));
    localize("player_error_refused_playlist");
    // Called for its lookups only. With empty information the rows are still built, and their keys
    // pass through localize.
    streamInfoRows({}, localize);
    localize("player_stream_info");
    localize("player_volume");
    for (const QString &code : languageCodes())
        for (const char *qualifier : {"original", "forced", "sdh", "commentary", "dubbed"})
            trackLabel("?", code, QStringLiteral("x ") + qualifier, localize);
    // The same qualifier key is asked for once per language, so one absent translation would
    // otherwise be listed many times.
    missing.removeDuplicates();
    EXPECT_TRUE(missing.isEmpty()) << missing.join(", ").toStdString();
}

}  // namespace
}  // namespace brevlin
