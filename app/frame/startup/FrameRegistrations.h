#pragma once
// The frame's registrations, one function per group; the composition root (registerServices)
// runs each between the other subsystems' registrations of the same group. They only register:
// nothing is built until its first lookup.
//   core          AppRouter, DialogPresenter
//   data sources  BackendAccess (registerFrameBackend, given the composition root's adapter),
//                 ConnectivityMonitor, ConnectivityController, AnalyticsIdStore,
//                 AnalyticsProfileStore, AppLifecycleObserver, AnalyticsConsentController,
//                 ScreenTimeObserver, AppConfigDataSource, RemoteConfigStore; the artwork cache
//   repositories  RemoteConfigRepository
//   use cases     FetchRemoteConfig
//   state holders CacheSettingsController, AppConfigController, the FeatureFlagReader over its state
// ProtectedStorage comes from the storage layer's group of data sources.

#include "app/core/ServiceLocator.h"
#include "app/core/seams/BackendAccess.h"

#include <chrono>
#include <functional>
#include <memory>

namespace brevlin {

class ProtectedStorage;

// The frame's stores (and the backend session) wait at most this long for protected storage: a
// call is several round trips through the UI thread's event loop, which a busy start-up slows.
inline constexpr std::chrono::seconds kFrameStorageLimit{5};
// One bounded view of the registry's ProtectedStorage shared by those stores, so that a store
// that hangs costs one time limit for all of them (BoundedProtectedStorage.h); the registered
// storage itself when it is bounded already.
std::shared_ptr<ProtectedStorage> frameProtectedStorage(ServiceLocator &registry);

void registerFrameCoreServices(ServiceLocator &registry);
void registerFrameBackend(ServiceLocator &registry, std::function<std::shared_ptr<BackendAccess>()> backend);
// Tests replace the usage-profile store (a store that cannot be created, for one).
struct FrameDataSourceOverrides {
    std::function<std::shared_ptr<class AnalyticsProfileStore>()> analyticsProfileStore;
};
void registerFrameDataSources(ServiceLocator &registry, FrameDataSourceOverrides overrides = {});
void registerFrameRepositories(ServiceLocator &registry);
void registerFrameUseCases(ServiceLocator &registry);
void registerFrameStateHolders(ServiceLocator &registry);
// The feature flags over the registered AppConfigController's state (registerFrameStateHolders
// adds it after the controller).
void registerFeatureFlagReader(ServiceLocator &registry);

}  // namespace brevlin
