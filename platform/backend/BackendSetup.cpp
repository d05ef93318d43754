/*
 * Holds the process-wide backend client and controls when it becomes reachable. initBackend()
 * gathers options, builds the client, waits for the session restore and only then publishes it in
 * the shared state that the accessors read. The started flag and the client are separate, so a
 * start in progress can be told from a finished one.
 */
#include "platform/backend/BackendSetup.h"

#include "app/core/AppLogger.h"
#include "app/core/Async.h"
#include "app/core/seams/ProtectedStorage.h"

namespace brevlin {

namespace {

struct ProcessState {
    std::shared_ptr<BackendClient> client;
    bool started = false;
};

ProcessState &state() {
    static ProcessState s;
    return s;
}

}  // namespace

QString BackendNotInitialized::text() { return QStringLiteral("Supabase not initialized\u00DF Call initialize() first."); }

BackendNotInitialized::BackendNotInitialized() : std::logic_error(text().toStdString()) {}

QCoro::Task<void> initBackend() {
    BackendClientOptions options;
    options.settings = BackendSettings::fromEnvironment();
    auto &locator = ServiceLocator::instance();
    if (locator.isRegistered<ProtectedStorage>()) {
        options.storage = locator.resolve<ProtectedStorage>();
    } else {
        logError(QStringLiteral("Protected storage is unavailable; the backend session is kept for this run only"),
                 QStringLiteral("initBackend"));
        options.storage = std::make_shared<MemoryProtectedStorage>();
    }
    co_await initBackend(std::move(options));
}

QCoro::Task<void> initBackend(BackendClientOptions options, std::optional<std::chrono::milliseconds> restoreLimit) {
    // The flag is set before the first suspension, so a second call made during the restore
    // returns at once. That caller can't assume the client is ready yet.
    if (state().started) co_return;
    state().started = true;
    if (!options.storage) options.storage = std::make_shared<MemoryProtectedStorage>();
    if (!options.settings.isConfigured())
        logError(QStringLiteral("The backend is not configured (BREVLIN_BACKEND_URL, BREVLIN_BACKEND_ANON_KEY); "
                                "cloud features are off"),
                 QStringLiteral("initBackend"));
    auto client = std::make_shared<SupabaseClient>(std::move(options));
    if (restoreLimit) {
        // The client is a by-value parameter, so the coroutine frame owns a reference and a
        // restore that outlasts the limit still has a live client. A lambda capture would be gone
        // once the lambda object is destroyed.
        auto restore = [](std::shared_ptr<SupabaseClient> c) -> QCoro::Task<bool> {
            co_await c->restoreSession();
            co_return true;
        };
        // Awaited into a local: GCC 12 never frees a task awaited straight in an if condition.
        const auto restored = co_await withTimeout(restore(client), *restoreLimit);
        if (!restored)
            logError(QStringLiteral("The stored session was not restored in time; it is restored in the background"),
                     QStringLiteral("initBackend"));
    } else {
        // With no limit, start-up waits here for as long as the restore takes.
        co_await client->restoreSession();
    }
    if (!state().started) co_return;  // reset while restoring
    state().client = std::move(client);
}

std::shared_ptr<BackendClient> backendClient() {
    if (!state().client) throw BackendNotInitialized();
    return state().client;
}

std::optional<BackendUser> currentBackendUser() { return backendClient()->currentUser(); }

// An empty result means nobody is signed in; before initialization this throws, as backendClient()
// does.
std::optional<QString> currentUserId() {
    const auto user = currentBackendUser();
    return user ? std::optional(user->id) : std::nullopt;
}

void registerBackendServices(ServiceLocator &locator) {
    locator.registerLazy<BackendClient>([] { return backendClient(); });
}

void TEST_resetBackend() { state() = ProcessState{}; }

// Marking the state as started makes a later initBackend() return early instead of replacing the
// installed client.
void TEST_setBackendClient(std::shared_ptr<BackendClient> client) {
    state().started = true;
    state().client = std::move(client);
}

}  // namespace brevlin
