#pragma once
// The process's one backend client: set up once at start, then reached through backendClient().
//
// initBackend() reads the settings (BackendSettings::fromEnvironment), builds the client over
// the registry's ProtectedStorage (an in-memory store for the run when none is registered: the
// session is never written in the clear), waits until the stored session has been restored, and
// only then stores the client. With a restore limit the client is stored once the limit passes
// even if the restore (a slow store, a token refresh on a slow network) has not finished: the
// restore goes on inside the client and announces the session when done, and the start-up is
// not held. A second call does nothing. Without settings the client still exists and fails
// every call at once, so the program starts.
//
// Before initBackend() has finished, backendClient() and currentBackendUser() throw
// BackendNotInitialized. UI thread only.

#include "app/core/ServiceLocator.h"
#include "platform/backend/BackendClient.h"
#include "platform/backend/SupabaseClient.h"

#include <QCoro/QCoroTask>
#include <chrono>
#include <memory>
#include <stdexcept>

namespace brevlin {

class BackendNotInitialized : public std::logic_error {
public:
    BackendNotInitialized();
    // "Supabase not initialized\u00DF Call initialize() first."
    static QString text();
};

QCoro::Task<void> initBackend();
// The same with explicit options (tests, or a composition root that has its own settings).
QCoro::Task<void> initBackend(BackendClientOptions options,
                              std::optional<std::chrono::milliseconds> restoreLimit = std::nullopt);

std::shared_ptr<BackendClient> backendClient();
std::optional<BackendUser> currentBackendUser();
std::optional<QString> currentUserId();

// The text of an operation that needs a signed-in user and finds none.
inline QString noAuthenticatedUserText() { return QStringLiteral("No authenticated Supabase user"); }

// Registers BackendClient (served by backendClient()) as a lazy singleton, so a lookup before
// initBackend() throws and leaves nothing behind.
void registerBackendServices(ServiceLocator &locator);

// Test hook: forgets the process's client (and lets initBackend run again).
void TEST_resetBackend();
// Test hook: installs a ready client (a fake behind the seam).
void TEST_setBackendClient(std::shared_ptr<BackendClient> client);

}  // namespace brevlin
