#pragma once
// The settings services (player settings store, use cases and controller; the theme
// controller), the settings pages' dependencies over the registry, and the routes
// "tv-settings" and "tv-language".

#include "app/core/ServiceLocator.h"
#include "app/identity/settings/SettingsPage.h"

namespace brevlin {

class AppRouter;

void registerSettingsServices(ServiceLocator &r);
// Everything a settings page needs from the registry; `supportInbox` as SettingsPageDeps says.
SettingsPageDeps settingsPageDeps(ServiceLocator &r, QObject *supportInbox);
void bindSettingsScreens(AppRouter &router, ServiceLocator &r, std::function<QObject *()> supportInbox);

}  // namespace brevlin
