#pragma once
// Identity's registrations in the ServiceLocator and its screens in the route table.
//   stores        SessionConfirmationStore, CachedUserStore (over the frame's bounded view of
//                 protected storage)
//   repositories  AuthRepository (over the backend client), AuthService
//   use cases     CheckAuthStatus, GetCurrentUser, SignInWithEmail, SignUpWithEmail,
//                 SignInWithGoogle, SignOut; the start-up's AuthStatusCheck over CheckAuthStatus
//   state holders AuthController (a factory: one per route and per settings sign-out)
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
};

void registerIdentityServices(ServiceLocator &registry, IdentityOptions options);
// "login" and "signup", each with a new AuthController.
void bindIdentityScreens(AppRouter &router, ServiceLocator &registry);

// The sign-out of the settings pages: a new AuthController runs it to its end on its own (the
// caller replaces the stack with "login" at once and does not wait).
void signOutFromSettings(ServiceLocator &registry);

}  // namespace brevlin
