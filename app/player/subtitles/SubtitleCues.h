#pragma once
// Timed subtitle lines from SRT text, and the search for the line of a moment.
//
// Parsing never fails: lines that fit no cue are skipped. It stops once it holds more than
// 20,000 cues (20,001), so a caller can tell an oversized file from a full one. Texts longer than
// 200,000 characters are parsed on a worker thread by parseSrtAsync; the parser touches nothing
// but its argument. Durations in microseconds.

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>
#include <vector>

namespace brevlin {

struct SubtitleCue {
    int64_t start = 0;
    int64_t end = 0;
    QString text;  // one or more lines joined by a line feed; never empty
    bool operator==(const SubtitleCue &) const = default;
};

inline constexpr int kMaxSubtitleCues = 20000;
inline constexpr qsizetype kSubtitleWorkerThreshold = 200000;

std::vector<SubtitleCue> parseSrt(const QString &text);
QCoro::Task<std::vector<SubtitleCue>> parseSrtAsync(QString text);

// The index of the cue shown at this media time with this delay (a cue is shown at its time plus
// the delay), or -1. Looks at the latest-started cue and at most three before it.
int findActiveCue(const std::vector<SubtitleCue> &cues, int64_t mediaTime, int64_t delay);
// The media time at which the shown cue next changes, or none.
std::optional<int64_t> nextCueBoundary(const std::vector<SubtitleCue> &cues, int64_t mediaTime, int64_t delay);

}  // namespace brevlin
