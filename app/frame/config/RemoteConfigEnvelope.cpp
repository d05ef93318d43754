/*
 * Turns the backend's JSON reply into the typed envelope, tolerating missing or mistyped parts.
 * Lookups go through field, which yields a null value instead of failing, so each parser need only
 * test the type it wants. An unusable part falls back to a default or to nothing without spoiling
 * its neighbours.
 */
#include "app/frame/config/RemoteConfigEnvelope.h"

namespace brevlin {

namespace {

// field returns a reference, so its answer for a missing key must outlive the call.
const Json kNull;

// The result points into the object passed in and is valid only as long as that object is.
const Json &field(const Json &object, const char *key) {
    if (!object.is_object()) return kNull;
    auto it = object.find(key);
    return it == object.end() ? kNull : *it;
}

std::optional<QString> nonEmptyText(const Json &value) {
    if (!value.is_string()) return std::nullopt;
    QString text = fromStd(value.get<std::string>());
    if (text.isEmpty()) return std::nullopt;
    return text;
}

}  // namespace

LocalizedText LocalizedText::fromJson(const Json &json) {
    LocalizedText out;
    if (!json.is_object()) return out;
    for (auto it = json.begin(); it != json.end(); ++it) {
        if (!it->is_string()) continue;
        const QString text = fromStd(it->get<std::string>());
        // Blank translations are dropped so that they cannot win over a fallback language; kept
        // texts are not trimmed.
        if (text.trimmed().isEmpty()) continue;
        out.entries.emplace_back(fromStd(it.key()).toLower(), text);
    }
    return out;
}

// Tries the exact code, then English, then the first entry. "pt-BR" is compared as "pt-br", so
// with only "pt" and "en" present the English text is returned.
QString localizedTextFor(const LocalizedText &text, const QString &languageCode) {
    const QString wanted = languageCode.toLower();
    for (const auto &[lang, value] : text.entries)
        if (lang == wanted) return value;
    for (const auto &[lang, value] : text.entries)
        if (lang == QLatin1String("en")) return value;
    return text.entries.empty() ? QString() : text.entries.front().second;
}

UpdateInfo UpdateInfo::fromJson(const Json &json) {
    UpdateInfo u;
    if (!json.is_object()) return u;
    const Json &status = field(json, "status");
    if (status.is_string()) {
        const std::string s = status.get<std::string>();
        // The match is case-sensitive, and an unknown status leaves the default.
        if (s == "optional") u.status = AppUpdateStatus::optional;
        else if (s == "required") u.status = AppUpdateStatus::required;
    }
    u.storeUrl = nonEmptyText(field(json, "store_url"));
    const Json &version = field(json, "latest_version");
    if (version.is_string()) u.latestVersion = fromStd(version.get<std::string>());
    // Whether a build results here decides how a skip is remembered: in the store, or only for the
    // run.
    u.latestBuild = jsonLenientInt(field(json, "latest_build"));
    u.releaseNotes = LocalizedText::fromJson(field(json, "release_notes"));
    return u;
}

// Any object, even an empty one, gives a notice, and isGateRequired then holds. Only a missing or
// non-object value means no maintenance.
std::optional<MaintenanceNotice> MaintenanceNotice::fromJson(const Json &json) {
    if (!json.is_object()) return std::nullopt;
    MaintenanceNotice m;
    m.title = LocalizedText::fromJson(field(json, "title"));
    m.body = LocalizedText::fromJson(field(json, "body"));
    if (auto text = nonEmptyText(field(json, "ends_at")))
        if (auto at = DateTime::parseIso(*text)) m.endsAt = at->toLocal();
    return m;
}

std::optional<Announcement> Announcement::fromJson(const Json &json) {
    if (!json.is_object()) return std::nullopt;
    auto id = nonEmptyText(field(json, "id"));
    // Without an id the announcement could not be marked as seen, so it is dropped.
    if (!id) return std::nullopt;
    Announcement a;
    a.id = *id;
    const Json &severity = field(json, "severity");
    if (severity.is_string()) {
        const std::string s = severity.get<std::string>();
        if (s == "warning") a.severity = AnnouncementSeverity::warning;
        else if (s == "critical") a.severity = AnnouncementSeverity::critical;
    }
    const Json &dismissible = field(json, "dismissible");
    // Anything but a real boolean, such as the string "false", counts as dismissible.
    a.dismissible = dismissible.is_boolean() ? dismissible.get<bool>() : true;
    a.title = LocalizedText::fromJson(field(json, "title"));
    a.body = LocalizedText::fromJson(field(json, "body"));
    a.actionUrl = nonEmptyText(field(json, "action_url"));
    return a;
}

RemoteConfigEnvelope RemoteConfigEnvelope::fromJson(const Json &json, const DateTime &now) {
    RemoteConfigEnvelope e;
    const Json &config = field(json, "config");
    if (config.is_object()) e.config = config;
    e.update = UpdateInfo::fromJson(field(json, "update"));
    e.maintenance = MaintenanceNotice::fromJson(field(json, "maintenance"));
    e.announcement = Announcement::fromJson(field(json, "announcement"));
    // The time comes from the caller, not from the reply.
    e.fetchedAt = now;
    return e;
}

}  // namespace brevlin
