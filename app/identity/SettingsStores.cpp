/*
 * Registers lazy stores for the player settings and the theme choice, together with the JSON
 * factories that rebuild their records; player settings have their field types checked before
 * parsing, theme maps go straight to ThemePrefs::fromJson.
 */
#include "app/identity/SettingsStores.h"

#include <stdexcept>

namespace brevlin {

PlayerSettings playerSettingsFromJsonStrict(const Json &json) {
    if (!json.is_object()) throw std::runtime_error("PlayerSettings is not a map");
    // A missing or null key passes and is left to PlayerSettings::fromJson. So a null lightMode is
    // accepted, while a lightMode of 1 throws with the key in the message.
    auto check = [&json](const char *key, bool (Json::*is)() const noexcept) {
        const auto it = json.find(key);
        if (it != json.end() && !it->is_null() && !((*it).*is)())
            throw std::runtime_error(std::string("PlayerSettings field of the wrong type: ") + key);
    };
    check("subtitleScale", &Json::is_number);
    check("lightMode", &Json::is_boolean);
    check("autoPlayNext", &Json::is_boolean);
    check("subtitleBackground", &Json::is_boolean);
    check("aspect", &Json::is_string);
    return PlayerSettings::fromJson(json);
}

void registerSettingsStores(ServiceLocator &locator) {
    // The closures copy this pointer, so the locator must outlive them.
    auto *l = &locator;
    locator.registerLazy<PreferenceStore<PlayerSettings>>([l] {
        return std::make_shared<PreferenceStore<PlayerSettings>>(PlayerSettings::kBoxName,
                                                                 l->resolve<BoxStorageService>(), *l);
    });
    // A mistyped stored field makes the record unreadable, so a load reports it instead of guessing.
    registerJsonFactory<PlayerSettings>(locator, playerSettingsFromJsonStrict);
    locator.registerLazy<ThemePrefsStore>(
        [l] { return std::make_shared<ThemePrefsStore>(ThemePrefs::kBoxName, l->resolve<BoxStorageService>(), *l); });
    registerJsonFactory<ThemePrefs>(locator, ThemePrefs::fromJson);
}

}  // namespace brevlin
