#include "app/identity/SettingsStores.h"

namespace brevlin {

void registerSettingsStores(ServiceLocator &locator) {
    auto *l = &locator;
    locator.registerLazy<PreferenceStore<PlayerSettings>>([l] {
        return std::make_shared<PreferenceStore<PlayerSettings>>(PlayerSettings::kBoxName,
                                                                 l->resolve<BoxStorageService>(), *l);
    });
    registerJsonFactory<PlayerSettings>(locator, PlayerSettings::fromJson);
    locator.registerLazy<ThemePrefsStore>(
        [l] { return std::make_shared<ThemePrefsStore>(ThemePrefs::kBoxName, l->resolve<BoxStorageService>(), *l); });
    registerJsonFactory<ThemePrefs>(locator, ThemePrefs::fromJson);
}

}  // namespace brevlin
