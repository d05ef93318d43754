/*
 * Converts the usage profile to and from JSON and folds single analytics events into it. Reading
 * is lenient for the counters, which fall back to a default, and strict for the two dates, which
 * throw. Folding works on a copy, so the caller's profile stays untouched, and it gives none for
 * an event that needs no save.
 */
#include "app/frame/analytics/AnalyticsProfile.h"

namespace brevlin {

namespace {

Json mapToJson(const std::map<QString, int64_t> &m) {
    Json out = Json::object();
    for (const auto &[k, v] : m) out[toStd(k)] = v;
    return out;
}

// A missing or non-object value gives an empty map. An entry whose value has no integer reading
// stays in the map with 0.
std::map<QString, int64_t> mapFromJson(const Json &json, const char *key) {
    std::map<QString, int64_t> out;
    auto it = json.find(key);
    if (it == json.end() || !it->is_object()) return out;
    for (auto e = it->begin(); e != it->end(); ++e) out[fromStd(e.key())] = jsonLenientInt(e.value()).value_or(0);
    return out;
}

int64_t number(const Json &json, const char *key, int64_t fallback) {
    auto it = json.find(key);
    // A number held as text gives the fallback here, whereas intParam leaves such text to
    // jsonLenientInt.
    if (it == json.end() || !it->is_number()) return fallback;
    return jsonLenientInt(*it).value_or(fallback);
}

DateTime date(const Json &json, const char *key) {
    const auto text = jsonOptString(json, key);
    const auto parsed = text ? DateTime::parseIso(*text, true) : std::nullopt;
    if (!parsed) throw AnalyticsProfileError(std::string("analytics profile without a valid ") + key);
    return parsed->toUtc();
}

// An integer parameter read leniently; 0 when it is absent or not an integer.
int64_t intParam(const Json &parameters, const char *key) {
    auto it = parameters.find(key);
    return it == parameters.end() ? 0 : jsonLenientInt(*it).value_or(0);
}

// A text parameter; none when absent; a present value of another kind is an error.
std::optional<QString> textParam(const Json &parameters, const char *key) {
    auto it = parameters.find(key);
    if (it == parameters.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) throw AnalyticsProfileError(std::string(key) + " is not a text");
    return fromStd(it->get<std::string>());
}

}  // namespace

Json AnalyticsProfile::toJson() const {
    Json j = Json::object();
    j["schemaVersion"] = schemaVersion;
    j["anonId"] = toStd(anonId);
    // Both dates are brought to UTC before formatting, as date() does on reading, so the stored
    // text does not depend on the local time zone.
    j["firstOpenAt"] = toStd(firstOpenAt.toUtc().toIso());
    j["lastOpenAt"] = toStd(lastOpenAt.toUtc().toIso());
    j["appOpenCount"] = appOpenCount;
    j["totalWatchSeconds"] = totalWatchSeconds;
    j["meaningfulWatchCount"] = meaningfulWatchCount;
    j["watchSecondsByType"] = mapToJson(watchSecondsByType);
    j["screenSecondsByName"] = mapToJson(screenSecondsByName);
    j["searchCount"] = searchCount;
    j["favoriteToggleCount"] = favoriteToggleCount;
    j["iptvAccountCount"] = iptvAccountCount;
    return j;
}

AnalyticsProfile AnalyticsProfile::fromJson(const Json &json) {
    if (!json.is_object()) throw AnalyticsProfileError("analytics profile is not an object");
    AnalyticsProfile p;
    // A profile without a version reads as version 1; another number is kept until
    // applyAnalyticsEvent sets 1.
    p.schemaVersion = number(json, "schemaVersion", 1);
    p.anonId = jsonString(json, "anonId");
    p.firstOpenAt = date(json, "firstOpenAt");
    p.lastOpenAt = date(json, "lastOpenAt");
    p.appOpenCount = number(json, "appOpenCount", 0);
    p.totalWatchSeconds = number(json, "totalWatchSeconds", 0);
    p.meaningfulWatchCount = number(json, "meaningfulWatchCount", 0);
    p.watchSecondsByType = mapFromJson(json, "watchSecondsByType");
    p.screenSecondsByName = mapFromJson(json, "screenSecondsByName");
    p.searchCount = number(json, "searchCount", 0);
    p.favoriteToggleCount = number(json, "favoriteToggleCount", 0);
    p.iptvAccountCount = number(json, "iptvAccountCount", 0);
    return p;
}

std::optional<AnalyticsProfile> applyAnalyticsEvent(const AnalyticsProfile &profile, const QString &name,
                                                   const Json &rawParameters, const DateTime &now) {
    // Anything but an object counts as no parameters: watch_meaningful still counts, while
    // screen_time then finds no screen_name and gives none.
    const Json parameters = rawParameters.is_object() ? rawParameters : Json::object();
    AnalyticsProfile p = profile;
    p.schemaVersion = 1;
    if (name == QLatin1String("app_open")) {
        p.appOpenCount += 1;
        p.lastOpenAt = now.toUtc();
    } else if (name == QLatin1String("screen_time")) {
        // Read before the guard, so a screen_name that is not a text throws even when seconds is
        // 0.
        const auto screen = textParam(parameters, "screen_name");
        const int64_t seconds = intParam(parameters, "seconds");
        if (!screen || seconds <= 0) return std::nullopt;
        p.screenSecondsByName[*screen] += seconds;
    } else if (name == QLatin1String("watch_heartbeat")) {
        const int64_t elapsed = intParam(parameters, "elapsed_sec");
        const auto type = textParam(parameters, "content_type");
        if (elapsed <= 0) return std::nullopt;
        p.totalWatchSeconds += elapsed;
        // Time without a content type counts in the total only. A heartbeat of 30 with type
        // "movie" and one of 30 without a type add 60 to the total and 30 to "movie".
        if (type) p.watchSecondsByType[*type] += elapsed;
    } else if (name == QLatin1String("watch_meaningful")) {
        p.meaningfulWatchCount += 1;
    } else if (name == QLatin1String("search")) {
        p.searchCount += 1;
    } else if (name == QLatin1String("favorite_toggle") || name == QLatin1String("watch_later_toggle")) {
        p.favoriteToggleCount += 1;
    } else if (name == QLatin1String("iptv_account_add") || name == QLatin1String("iptv_account_select") ||
               name == QLatin1String("iptv_account_delete")) {
        // The event carries the new total, not a step, so it replaces the old count: with 3
        // stored, a delete event with account_count 2 gives 2. Zero is accepted, a negative count
        // is refused.
        const int64_t count = intParam(parameters, "account_count");
        if (count < 0) return std::nullopt;
        p.iptvAccountCount = count;
    } else {
        // Also the way out for app_first_open: a first run is counted by the app_open that follows
        // it.
        return std::nullopt;
    }
    return p;
}

}  // namespace brevlin
