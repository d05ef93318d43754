#pragma once
// The guest envelope: every piece of guest-mode data as one JSON document, kept as a single text
// in protected storage under "brevlin_guest_profile_v1".
//
// Written form, keys in this order: "version" (always 1), "active", "accounts", "favorites",
// "watch_later", "continue_watching", "category_visibility". Reading is lenient about the lists
// (absent or not a list gives an empty list; elements that are not objects are dropped) and
// strict about "active" (absent or null is false, anything else must be a bool). Unknown keys
// are dropped. The list elements stay JSON objects here; typed records are built from them by
// the guest data service.

#include "app/core/Json.h"

#include <stdexcept>
#include <vector>

namespace brevlin {

// The stored guest document cannot be used: it is not JSON, not an object, or its "active" is
// not a bool. Every operation keeps failing with it until the document is replaced.
class GuestProfileFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct GuestEnvelope {
    using Records = std::vector<Json>;  // each element a JSON object

    bool active = false;
    Records accounts;
    Records favorites;
    Records watchLater;
    Records continueWatching;
    Records categoryVisibility;

    static GuestEnvelope empty() { return {}; }
    // Throws GuestProfileFormatError when `json` is not an object or "active" is not a bool.
    static GuestEnvelope fromJson(const Json &json);
    Json toJson() const;

    bool operator==(const GuestEnvelope &) const = default;
};

}  // namespace brevlin
