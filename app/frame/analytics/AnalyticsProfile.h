#pragma once
// The on-device usage profile: counters folded from analytics events. Nothing leaves the device.
// JSON keys in this order: schemaVersion, anonId, firstOpenAt, lastOpenAt, appOpenCount,
// totalWatchSeconds, meaningfulWatchCount, watchSecondsByType, screenSecondsByName, searchCount,
// favoriteToggleCount, iptvAccountCount. Reading takes numbers leniently; the two dates must be
// ISO-8601, else the profile cannot be read (fromJson throws AnalyticsProfileError).

#include "app/core/DateTime.h"
#include "app/core/Json.h"

#include <QString>
#include <map>
#include <optional>
#include <stdexcept>

namespace brevlin {

class AnalyticsProfileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct AnalyticsProfile {
    int64_t schemaVersion = 1;
    QString anonId;
    DateTime firstOpenAt;
    DateTime lastOpenAt;
    int64_t appOpenCount = 0;
    int64_t totalWatchSeconds = 0;
    int64_t meaningfulWatchCount = 0;
    std::map<QString, int64_t> watchSecondsByType;
    std::map<QString, int64_t> screenSecondsByName;
    int64_t searchCount = 0;
    int64_t favoriteToggleCount = 0;
    int64_t iptvAccountCount = 0;

    bool operator==(const AnalyticsProfile &) const = default;

    Json toJson() const;
    static AnalyticsProfile fromJson(const Json &json);
};

// The profile after one event, or none when the event changes nothing. `now` is the UTC time
// of the event. Throws AnalyticsProfileError when "screen_name" or "content_type" is present but
// not a text.
std::optional<AnalyticsProfile> applyAnalyticsEvent(const AnalyticsProfile &profile, const QString &name,
                                                   const Json &parameters, const DateTime &now);

}  // namespace brevlin
