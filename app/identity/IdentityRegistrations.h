#pragma once
// Identity's registrations in the ServiceLocator and its screens in the route table.
//   stores        SessionConfirmationStore, CachedUserStore (over the frame's bounded view of
//                 protected storage)
//   repositories  AuthRepository (over the backend client), AuthService
//   use cases     CheckAuthStatus, GetCurrentUser, SignInWithEmail, SignUpWithEmail,
//                 SignInWithGoogle, SignOut; the start-up's AuthStatusCheck over CheckAuthStatus
//                 SignInWithApple, the e-mailed-code use cases, MigrateGuestData
//   services      GuestMigrationService (over the cloud collections), GuestMigrationFlow
//   state holders AuthController (a factory: one per route and per settings sign-out); the
//                 code-flow controllers are made by their routes
// Routes: "login", "signup", "forgot-password" (wide or compact by flavour), "change-password",
// "delete-account".
// Everything is lazy: nothing is built before its first lookup, so the backend client is looked
// up only after start-up has set it up.

#include "app/core/ServiceLocator.h"
#include "app/identity/auth/AuthRepository.h"
#include "app/identity/auth/LocalUserData.h"

#include <functional>

namespace brevlin {

class AppRouter;

struct IdentityOptions {
    AuthRepositoryOptions auth;
    std::function<std::shared_ptr<LocalUserData>()> localUserData;
    // Raised while the guest-data dialogs run, so the remote configuration's prompts wait.
    std::function<void(bool)> migrationInProgress;
};

void registerIdentityServices(ServiceLocator &registry, IdentityOptions options);
// Each route with new controllers of its own.
void bindIdentityScreens(AppRouter &router, ServiceLocator &registry);

class ChangePasswordController;
// A new change-password flow over the registered use cases, its user not read yet.
std::shared_ptr<ChangePasswordController> makeChangePasswordController(ServiceLocator &registry);

// The sign-out of the settings pages: a new AuthController runs it to its end on its own (the
// caller replaces the stack with "login" at once and does not wait).
void signOutFromSettings(ServiceLocator &registry);

}  // namespace brevlin
