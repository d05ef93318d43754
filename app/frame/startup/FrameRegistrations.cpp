/*
 * Registers the frame's services as recipes that look up their dependencies when they run. The
 * order of registration therefore matters little, as long as everything a recipe resolves is
 * registered before its first lookup. Looking up the AppConfigController builds a whole chain:
 * fetch use case, repository, data source and backend access. The stores that need protected
 * storage share one time-limited view of it. The recipes capture the registry by reference, so it
 * must outlive them.
 */
#include "app/frame/startup/FrameRegistrations.h"

#include "app/core/CrashReporter.h"
#include "app/core/FeatureFlags.h"
#include "app/core/seams/ProtectedStorage.h"
#include "app/frame/analytics/AnalyticsConsentController.h"
#include "app/frame/analytics/AppLifecycleObserver.h"
#include "app/frame/analytics/ScreenTimeObserver.h"
#include "app/frame/artwork/ArtworkCache.h"
#include "app/frame/artwork/CacheSettingsController.h"
#include "app/frame/config/AppConfigController.h"
#include "app/frame/connectivity/ConnectivityController.h"
#include "app/frame/connectivity/ReachabilityProbe.h"
#include "app/frame/dialogs/DialogPresenter.h"
#include "app/frame/dialogs/ToastHost.h"
#include "app/frame/router/AppRouter.h"
#include "app/frame/startup/BoundedProtectedStorage.h"

namespace brevlin {

namespace {

// The confirmation of the artwork cache row, through the dialog presenter when there is one.
CacheSettingsController::Confirm confirmClearThrough(ServiceLocator &registry) {
    // Decided when the settings controller is built: without a registered presenter it receives an
    // empty function instead of a confirmation.
    if (!registry.isRegistered<DialogPresenter>()) return {};
    QPointer<DialogPresenter> dialogs = registry.resolve<DialogPresenter>().get();
    return [dialogs]() -> QCoro::Task<bool> {
        // A presenter that has gone by the time of the question counts as a refusal, so nothing is
        // cleared unasked.
        if (!dialogs) co_return false;
        std::vector<DialogAction> actions{{keyText(QStringLiteral("button_cancel")), false, false},
                                          {keyText(QStringLiteral("settings_cache_clear_action")), true, true}};
        const auto closed = co_await dialogs->showModal(ModalRequest::alert(
            keyText(QStringLiteral("settings_cache_clear_confirm_title")),
            keyText(QStringLiteral("settings_cache_clear_confirm_body")), std::move(actions)));
        // Both a result and a true value are needed; a dialog that closes without a result means
        // no.
        co_return closed && closed->toBool();
    };
}

}  // namespace

// Wraps the registered storage on the first call and hands the same wrapper to later callers.
// Sharing matters because the wrapper remembers that the store has stopped answering: with one
// wrapper per store, each would wait out the limit for itself.
std::shared_ptr<ProtectedStorage> frameProtectedStorage(ServiceLocator &r) {
    // Held weakly, so the stores own the wrapper. Once the last of them is gone, the next call
    // makes a new one that has not given up yet.
    static std::weak_ptr<ProtectedStorage> shared;
    // Remembers which registry the wrapper was made for, so that a second registry in the same
    // process does not receive the storage of the first.
    static ServiceLocator *owner = nullptr;
    auto existing = shared.lock();
    if (existing && owner == &r) return existing;
    auto registered = r.resolve<ProtectedStorage>();
    // A second wrapper around a bounded storage would put one time limit inside another.
    if (std::dynamic_pointer_cast<BoundedProtectedStorage>(registered)) return registered;  // bounded already
    auto made = std::make_shared<BoundedProtectedStorage>(std::move(registered), kFrameStorageLimit);
    shared = made;
    owner = &r;
    return made;
}

void registerFrameCoreServices(ServiceLocator &r) {
    r.registerLazy<DialogPresenter>([] { return std::make_shared<DialogPresenter>(); });
    r.registerLazy<ToastHost>([] { return std::make_shared<ToastHost>(); });
    r.registerLazy<AppRouter>([&r] { return std::make_shared<AppRouter>(r.resolve<AppLogger>()); });
}

// The adapter is handed over as a function, so it too is built at the first lookup and not during
// registration.
void registerFrameBackend(ServiceLocator &r, std::function<std::shared_ptr<BackendAccess>()> backend) {
    r.registerLazy<BackendAccess>(std::move(backend));
}

void registerFrameDataSources(ServiceLocator &r, FrameDataSourceOverrides overrides) {
    // The probe's targets come from the backend's base address, so a BackendAccess must be
    // registered before connectivity is first looked up.
    r.registerLazy<ConnectivityMonitor>([&r] {
        auto probe = std::make_shared<ReachabilityProbe>(ReachabilityProbe::backendTargets(r.resolve<BackendAccess>()->baseUrl()),
                                                         std::chrono::seconds(4));
        return std::make_shared<ConnectivityMonitor>([probe] { return probe->check(); },
                                                     std::make_shared<QtNetworkInterfaces>());
    });
    r.registerLazy<ConnectivityController>([&r] { return std::make_shared<ConnectivityController>(r.resolve<ConnectivityMonitor>()); });
    r.registerLazy<AnalyticsIdStore>([&r] { return std::make_shared<AnalyticsIdStore>(frameProtectedStorage(r)); });
    // A replacement store is used as given and does not pass through the bounded storage.
    if (overrides.analyticsProfileStore) r.registerLazy<AnalyticsProfileStore>(overrides.analyticsProfileStore);
    else r.registerLazy<AnalyticsProfileStore>([&r] { return std::make_shared<ProtectedAnalyticsProfileStore>(frameProtectedStorage(r)); });
    r.registerLazy<AppLifecycleObserver>([] { return std::make_shared<AppLifecycleObserver>(); });
    // startUp registers the AnalyticsService and the CrashReporter once their set-ups have ended,
    // so this controller must not be looked up earlier. The same holds for the ScreenTimeObserver
    // and its AnalyticsService.
    r.registerFactory<AnalyticsConsentController>([&r] {
        return std::make_shared<AnalyticsConsentController>(r.resolve<AnalyticsIdStore>(), r.resolve<AnalyticsService>(),
                                                            r.resolve<CrashReporter>());
    });
    r.registerLazy<ScreenTimeObserver>([&r] {
        return std::make_shared<ScreenTimeObserver>(r.resolve<AnalyticsService>(), r.resolve<AppLifecycleObserver>());
    });
    r.registerLazy<AppConfigDataSource>([&r] { return std::make_shared<AppConfigDataSource>(r.resolve<BackendAccess>()); });
    r.registerLazy<RemoteConfigStore>([&r] { return std::make_shared<RemoteConfigStore>(frameProtectedStorage(r)); });
    r.registerLazy<ArtworkCache>([] {
        return std::make_shared<ArtworkCache>(ArtworkCache::defaultFolder(), std::make_shared<HttpClient>());
    });
}

void registerFrameRepositories(ServiceLocator &r) {
    r.registerLazy<RemoteConfigRepository>([&r] {
        return std::make_shared<RemoteConfigRepository>(r.resolve<AppConfigDataSource>(), r.resolve<AppLogger>(),
                                                        r.resolve<RemoteConfigStore>());
    });
    // The AppConfigController that the reader needs is registered by registerFrameStateHolders.
    // The reader's recipe resolves it at the first lookup, so this call may come first.
    registerFeatureFlagReader(r);
}

void registerFeatureFlagReader(ServiceLocator &r) {
    r.registerLazy<FeatureFlagReader>([&r] {
        std::weak_ptr<AppConfigController> config = r.resolve<AppConfigController>();
        // The settings are read from the controller's state on each call, so a newly fetched
        // configuration shows without rebuilding the reader. The weak pointer leaves the
        // controller's lifetime alone; once it is gone, the reader gets a null Json.
        return std::make_shared<FeatureFlagReader>([config] {
            const auto held = config.lock();
            return held ? held->state().envelope.config : Json();
        });
    });
}

void registerFrameUseCases(ServiceLocator &r) {
    r.registerLazy<FetchRemoteConfig>(
        [&r] { return std::make_shared<FetchRemoteConfig>(r.resolve<RemoteConfigRepository>(), r.resolve<AppLogger>()); });
}

void registerFrameStateHolders(ServiceLocator &r) {
    r.registerFactory<CacheSettingsController>([&r] {
        // The cache is passed as a raw pointer, so it has to stay alive in the registry for as
        // long as the controller uses it.
        return std::make_shared<CacheSettingsController>(r.resolve<ArtworkCache>().get(), activeAccountCacheClearing(r),
                                                         confirmClearThrough(r));
    });
    r.registerLazy<AppConfigController>([&r] {
        return std::make_shared<AppConfigController>(r.resolve<FetchRemoteConfig>(), r.resolve<RemoteConfigRepository>(),
                                                     r.resolve<RemoteConfigStore>());
    });
}

}  // namespace brevlin
