#pragma once
// The remote runtime configuration the backend sends: remote settings (feature flags, links),
// update information, an optional maintenance notice and an optional announcement.
//
// Reading is field by field: a field of the wrong kind falls back to its own default and the
// other fields keep their values, so one bad field never throws away a whole configuration.
// Example reply:
//   {"config": {"support_enabled": false},
//    "update": {"status": "optional", "latest_version": "1.2.0", "latest_build": 40,
//               "store_url": "https://...", "release_notes": {"en": "Faster"}},
//    "maintenance": {"title": {"en": "Down"}, "body": {}, "ends_at": "2030-01-01T18:05:00Z"},
//    "announcement": {"id": "a1", "severity": "warning", "dismissible": true, "title": {"en": "Hi"}}}

#include "app/core/DateTime.h"
#include "app/core/Json.h"
#include "app/frame/config/RemoteConfigEnums.h"

#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace brevlin {

// Language code (lower case) → text, in the order the entries arrived.
struct LocalizedText {
    std::vector<std::pair<QString, QString>> entries;
    bool isEmpty() const { return entries.empty(); }
    bool operator==(const LocalizedText &) const = default;
    // Objects only; entries whose value is a text that is not blank, keys lower-cased.
    static LocalizedText fromJson(const Json &json);
};

// The entry for the language, else "en", else the first, else the empty text.
QString localizedTextFor(const LocalizedText &text, const QString &languageCode);

struct UpdateInfo {
    AppUpdateStatus status = AppUpdateStatus::none;
    std::optional<QString> latestVersion;
    std::optional<int64_t> latestBuild;
    std::optional<QString> storeUrl;
    LocalizedText releaseNotes;
    bool operator==(const UpdateInfo &) const = default;
    static UpdateInfo fromJson(const Json &json);
};

struct MaintenanceNotice {
    LocalizedText title;
    LocalizedText body;
    std::optional<DateTime> endsAt;  // local time
    bool operator==(const MaintenanceNotice &) const = default;
    static std::optional<MaintenanceNotice> fromJson(const Json &json);
};

struct Announcement {
    QString id;
    AnnouncementSeverity severity = AnnouncementSeverity::info;
    bool dismissible = true;
    LocalizedText title;
    LocalizedText body;
    std::optional<QString> actionUrl;
    bool operator==(const Announcement &) const = default;
    static std::optional<Announcement> fromJson(const Json &json);
};

struct RemoteConfigEnvelope {
    Json config = Json::object();
    UpdateInfo update;
    std::optional<MaintenanceNotice> maintenance;
    std::optional<Announcement> announcement;
    std::optional<DateTime> fetchedAt;
    bool operator==(const RemoteConfigEnvelope &) const = default;

    // fetchedAt is set to `now`.
    static RemoteConfigEnvelope fromJson(const Json &json, const DateTime &now);
};

}  // namespace brevlin
