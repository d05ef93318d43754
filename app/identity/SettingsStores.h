#pragma once
// The preference stores of the player settings and the theme choice ("PlayerSettings" and
// "ThemePrefs" boxes, one value each under the default key).

#include "app/boxstore/storage/PreferenceStore.h"
#include "app/records/SettingsRecords.h"

namespace brevlin {

using ThemePrefsStore = PreferenceStore<ThemePrefs>;

// The PreferenceStore of PlayerSettings and ThemePrefsStore (lazy), and the JSON-map factories of
// PlayerSettings and ThemePrefs.
void registerSettingsStores(ServiceLocator &locator);

// Strict reading of a stored PlayerSettings map: a present key of another type throws.
PlayerSettings playerSettingsFromJsonStrict(const Json &json);

}  // namespace brevlin
