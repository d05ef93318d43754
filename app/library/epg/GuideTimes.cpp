/*
 * Pure time arithmetic over programmes whose start or end may be missing; isProgrammeOn is the
 * base that the pruning and the progress build on.
 */
#include "app/library/epg/GuideTimes.h"

#include <algorithm>

namespace brevlin {

namespace {

constexpr int64_t kDaySeconds = 24 * 3600;

QString clockText(const DateTime &t) {
    const CivilFields f = t.toLocal().fields();
    return QString::asprintf("%02d:%02d", f.hour, f.minute);
}

}  // namespace

bool isProgrammeOn(const EpgProgram &p, const DateTime &t) {
    return p.startTime && p.endTime && !p.startTime->isAfter(t) && p.endTime->isAfter(t);
}

QList<EpgProgram> pruneOldNowNext(const QList<EpgProgram> &programmes, const DateTime &t) {
    const DateTime horizon = t.addSeconds(kDaySeconds);
    QList<EpgProgram> kept;
    for (const EpgProgram &p : programmes) {
        // Also keeps the sort below valid, as it dereferences the start.
        if (!p.startTime) continue;
        const bool upcoming = !p.startTime->isBefore(t) && p.startTime->isBefore(horizon);
        // At 20:00 a programme from 19:30 to 20:30 stays, while one from 19:30 with no end goes. A
        // start at 20:00 tomorrow is just outside.
        if (upcoming || isProgrammeOn(p, t)) kept.append(p);
    }
    // Stable, so programmes with the same start keep the guide's order.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const EpgProgram &a, const EpgProgram &b) { return a.startTime->isBefore(*b.startTime); });
    return kept;
}

std::optional<double> programmeProgress(const EpgProgram &p, const DateTime &t) {
    if (!isProgrammeOn(p, t)) return std::nullopt;
    const int64_t total = p.startTime->microsTo(*p.endTime) / DateTime::kMicrosPerSecond;
    // A programme shorter than a second would divide by zero. From 20:00 to 21:00, at 20:15, the
    // result is 900 / 3600 = 0.25.
    if (total == 0) return std::nullopt;
    const int64_t elapsed = p.startTime->microsTo(t) / DateTime::kMicrosPerSecond;
    return std::clamp(double(elapsed) / double(total), 0.0, 1.0);
}

QString programmeTimeRange(const EpgProgram &p) {
    if (!p.startTime) return {};
    if (!p.endTime) return clockText(*p.startTime);
    return clockText(*p.startTime) + QStringLiteral(" - ") + clockText(*p.endTime);
}

}  // namespace brevlin
