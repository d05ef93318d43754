#pragma once
// The accounts' rows of the service registry: the source clients (HTTP, playlists, portals,
// Xtream), the source checks, the accounts repository and its use cases, the form controller (a
// factory: one per page), the start-up's account listing and cache clearing, the panel notices
// and panel information; and the "account-management" and "add-account" routes.

#include "app/core/ServiceLocator.h"
#include "app/library/accounts/AccountManagementController.h"

#include <functional>

namespace brevlin {

struct AccountOptions {
    // The settings' sign-out; the route shows "login" at once after it.
    std::function<void()> signOut;
    // Fills the support badge's readers of a management page; none leaves the page without one.
    std::function<void(AccountManagementController::Services &)> supportBadge;
};

// Needs AppRouter, ToastHost, DialogPresenter, AccountCacheStore, GuestDataService,
// ProtectedStorage and AppLogger in the registry when the services are built, and the
// catalogue's ClearAccountCache; AnalyticsService, AppConfigController and Translations when
// registered.
void registerAccountServices(ServiceLocator &registry, AccountOptions options);

}  // namespace brevlin
