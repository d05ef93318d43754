/*
 * Turns the guest document into lists of raw JSON objects and back. Reading passes every list
 * through one filter, and writing emits every key even when its list is empty, so whatever toJson
 * writes is accepted by fromJson. GuestStore relies on that pair to copy an envelope before
 * changing it.
 */
#include "app/boxstore/storage/GuestEnvelope.h"

namespace brevlin {

namespace {

GuestEnvelope::Records readRecords(const Json &json, const char *key) {
    GuestEnvelope::Records out;
    auto it = json.find(key);
    if (it == json.end() || !it->is_array()) return out;
    // The list [{"id":"a"}, 5, {}] gives two records: the empty object is kept and fails only when
    // a typed reader asks for its keys.
    for (const auto &element : *it)
        if (element.is_object()) out.push_back(element);
    return out;
}

Json writeRecords(const GuestEnvelope::Records &records) {
    Json list = Json::array();
    for (const auto &r : records) list.push_back(r);
    return list;
}

}  // namespace

GuestEnvelope GuestEnvelope::fromJson(const Json &json) {
    if (!json.is_object()) throw GuestProfileFormatError("Invalid guest profile");
    GuestEnvelope e;
    if (auto it = json.find("active"); it != json.end() && !it->is_null()) {
        if (!it->is_boolean()) throw GuestProfileFormatError("Invalid guest profile: \"active\" is not a bool");
        e.active = it->get<bool>();
    }
    e.accounts = readRecords(json, "accounts");
    e.favorites = readRecords(json, "favorites");
    e.watchLater = readRecords(json, "watch_later");
    e.continueWatching = readRecords(json, "continue_watching");
    e.categoryVisibility = readRecords(json, "category_visibility");
    return e;
}

Json GuestEnvelope::toJson() const {
    Json j = Json::object();
    // Reading ignores this number, so a document with another version loads and is rewritten as 1.
    j["version"] = 1;
    j["active"] = active;
    j["accounts"] = writeRecords(accounts);
    j["favorites"] = writeRecords(favorites);
    j["watch_later"] = writeRecords(watchLater);
    j["continue_watching"] = writeRecords(continueWatching);
    j["category_visibility"] = writeRecords(categoryVisibility);
    return j;
}

}  // namespace brevlin
