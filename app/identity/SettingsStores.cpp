#include "app/identity/SettingsStores.h"

#include "app/identity/settings/PlayerSettingsUseCases.h"

namespace brevlin {

void registerSettingsStores(ServiceLocator &locator) {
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
