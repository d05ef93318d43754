/*
 * Parses SRT text into cues sorted by start, and tells which cue is on screen and when that may
 * next change. Both lookups need the sorted order for their binary search, then check at most the
 * four cues that started last. They subtract the delay from the media time first, and
 * nextCueBoundary adds it back so that its result is media time again.
 */
#include "app/player/subtitles/SubtitleCues.h"

#include "app/core/Async.h"

#include <QRegularExpression>
#include <algorithm>

namespace brevlin {

namespace {

int64_t timeOf(const QRegularExpressionMatch &m, int first) {
    const int64_t h = m.captured(first).toLongLong();
    const int64_t min = m.captured(first + 1).toLongLong();
    const int64_t s = m.captured(first + 2).toLongLong();
    // Padded on the right because the digits are a decimal fraction: "00:01:02,5" means 500 ms and
    // gives 62,500,000 µs.
    const int64_t ms = m.captured(first + 3).leftJustified(3, QLatin1Char('0')).toLongLong();
    return ((h * 3600 + min * 60 + s) * 1000 + ms) * 1000;
}

// The index of the last cue whose start is at or before t, or -1.
int lastStartedBy(const std::vector<SubtitleCue> &cues, int64_t t) {
    // Finds the first cue that starts after t and steps back one. With starts 1, 3, 3, 7 and t = 3
    // the result is index 2.
    auto it = std::upper_bound(cues.begin(), cues.end(), t, [](int64_t v, const SubtitleCue &c) { return v < c.start; });
    return int(it - cues.begin()) - 1;
}

}  // namespace

std::vector<SubtitleCue> parseSrt(const QString &input) {
    static const QRegularExpression timing(QStringLiteral(
        "(\\d{1,2}):(\\d{2}):(\\d{2})[,.](\\d{1,3})\\s*-->\\s*(\\d{1,2}):(\\d{2}):(\\d{2})[,.](\\d{1,3})"));
    static const QRegularExpression markup(QStringLiteral("<[^>]*>|\\{\\\\[^}]*\\}"));
    QString text = input;
    if (const qsizetype bom = text.indexOf(QChar(0xFEFF)); bom >= 0) text.remove(bom, 1);
    // Pairs go first; otherwise each would turn into two line breaks, and the blank line would end
    // a cue right after its timing.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList lines = text.split(QLatin1Char('\n'));

    std::vector<SubtitleCue> cues;
    qsizetype i = 0;
    while (i < lines.size()) {
        const auto m = timing.match(lines[i]);
        ++i;
        if (!m.hasMatch()) continue;
        QStringList collected;
        bool stoppedAtTiming = false;
        while (i < lines.size()) {
            const QString &line = lines[i];
            if (line.trimmed().isEmpty()) break;
            // The index stays on this line, so the outer loop reads it as the next cue's timing.
            if (timing.match(line).hasMatch()) {
                stoppedAtTiming = true;
                break;
            }
            collected << line;
            ++i;
        }
        // Without a blank line between cues, the next cue's number ends up in this text: "Hello",
        // "12" loses the "12". A number on its own is kept, as it may be the spoken text.
        if (stoppedAtTiming && collected.size() >= 2) {
            bool isNumber = false;
            collected.last().trimmed().toInt(&isNumber);
            if (isNumber) collected.removeLast();
        }
        QStringList kept;
        for (const QString &line : collected) {
            QString clean = line;
            clean.remove(markup);
            clean = clean.trimmed();
            if (!clean.isEmpty()) kept << clean;
        }
        SubtitleCue cue{timeOf(m, 1), timeOf(m, 5), kept.join(QLatin1Char('\n'))};
        if (cue.text.isEmpty() || cue.start >= cue.end) continue;
        cues.push_back(std::move(cue));
        if (cues.size() > size_t(kMaxSubtitleCues)) break;
    }
    // Cues with equal starts keep their file order, so the backward scan in findActiveCue prefers
    // the later one.
    std::stable_sort(cues.begin(), cues.end(), [](const SubtitleCue &a, const SubtitleCue &b) { return a.start < b.start; });
    return cues;
}

QCoro::Task<std::vector<SubtitleCue>> parseSrtAsync(QString text) {
    if (text.size() <= kSubtitleWorkerThreshold) co_return parseSrt(text);
    // Named first: g++ 12 destroys a lambda temporary inside a co_await expression twice.
    auto work = [t = std::move(text)] { return parseSrt(t); };
    auto cues = co_await runInWorker(std::move(work));
    co_return cues;
}

int findActiveCue(const std::vector<SubtitleCue> &cues, int64_t mediaTime, int64_t delay) {
    // A positive delay shows cues later: at 10 s with a delay of 2 s, the cue for 8 s is looked
    // up.
    const int64_t t = mediaTime - delay;
    const int last = lastStartedBy(cues, t);
    for (int i = last; i >= 0 && i > last - 4; --i)
        if (cues[size_t(i)].end > t) return i;
    return -1;
}

std::optional<int64_t> nextCueBoundary(const std::vector<SubtitleCue> &cues, int64_t mediaTime, int64_t delay) {
    const int64_t t = mediaTime - delay;
    const int last = lastStartedBy(cues, t);
    std::optional<int64_t> candidate;
    if (size_t(last + 1) < cues.size()) candidate = cues[size_t(last + 1)].start;
    for (int i = last; i >= 0 && i > last - 4; --i) {
        const int64_t end = cues[size_t(i)].end;
        // The earliest change wins: at 3.5 s, with cues 1 to 5 s and 3 to 4 s and none to follow,
        // the boundary is 4 s.
        if (end > t && (!candidate || end < *candidate)) candidate = end;
    }
    if (!candidate) return std::nullopt;
    return delay + *candidate;
}

}  // namespace brevlin
