/*
 * Wires the storage classes through lambdas that look up their collaborators in the same locator
 * when they run. The guest and recent-search services therefore need registerStorageServices to
 * have run before their first lookup, because it supplies GuestStore and BoxStorageService. An
 * AppLogger has to be registered elsewhere. Stored JSON becomes typed records through the two JSON
 * factories.
 */
#include "app/boxstore/storage/StorageRegistrations.h"

#include "app/boxstore/storage/AccountCacheStore.h"
#include "app/boxstore/storage/BoxStorageService.h"
#include "app/boxstore/storage/GuestDataService.h"
#include "app/boxstore/storage/GuestStore.h"
#include "app/boxstore/storage/RecentSearchesRepository.h"
#include "app/core/AppLogger.h"
#include "app/core/Clock.h"
#include "platform/storage/KeychainProtectedStorage.h"

namespace brevlin {

void registerStorageServices(ServiceLocator &locator, std::function<std::shared_ptr<ProtectedStorage>()> protectedStorage) {
    // The stored lambdas copy this pointer, so the locator must stay at its address for as long as
    // they can be called.
    auto *l = &locator;
    if (protectedStorage) locator.registerLazy<ProtectedStorage>(std::move(protectedStorage));
    else locator.registerLazy<ProtectedStorage>([] { return std::make_shared<KeychainProtectedStorage>(); });
    // The registry is a singleton that no shared_ptr owns; the empty deleter keeps the last
    // release from deleting it.
    locator.registerLazy<tarn::BoxRegistry>(
        [] { return std::shared_ptr<tarn::BoxRegistry>(&tarn::BoxRegistry::instance(), [](tarn::BoxRegistry *) {}); });
    locator.registerLazy<BoxStorageService>([l] {
        return std::make_shared<BoxStorageService>(l->resolve<ProtectedStorage>(), l->resolve<tarn::BoxRegistry>(),
                                                   l->resolve<AppLogger>());
    });
    locator.registerLazy<GuestStore>([l] { return std::make_shared<GuestStore>(l->resolve<ProtectedStorage>(), systemClock()); });
    locator.registerFactory<AccountCacheStore>(
        [l] { return std::make_shared<AccountCacheStore>(l->resolve<BoxStorageService>(), *l); });
    registerJsonFactory<CachedAccount>(locator, [](const Json &json) {
        // A record that cannot be read comes back as a failure, but this factory can return only a
        // record, so the failure's message leaves as a StoredValueError.
        auto record = cachedAccountFromJson(json);
        if (record.isFailure()) throw StoredValueError(record.failure().message.toStdString());
        return std::move(record).value();
    });
    registerJsonFactory<RecentSearches>(locator, [](const Json &json) { return RecentSearches::fromJson(json); });
}

void registerGuestDataServices(ServiceLocator &locator, std::function<bool()> isSignedIn) {
    auto *l = &locator;
    locator.registerLazy<GuestDataService>([l, isSignedIn] {
        return std::make_shared<GuestDataService>(l->resolve<GuestStore>(), l->resolve<AppLogger>(), isSignedIn);
    });
    // U appears in no parameter, so it cannot be deduced and the calls below name operator()
    // explicitly.
    const auto useCase = [l]<typename U>() {
        l->registerLazy<U>([l] { return std::make_shared<U>(l->resolve<GuestDataService>(), l->resolve<AppLogger>()); });
    };
    useCase.operator()<IsGuestSessionActive>();
    useCase.operator()<StartGuestSession>();
    useCase.operator()<EndGuestSession>();
    useCase.operator()<HasGuestData>();
    useCase.operator()<DiscardGuestData>();
}

void registerRecentSearchServices(ServiceLocator &locator) {
    auto *l = &locator;
    locator.registerLazy<PreferenceStore<RecentSearches>>([l] {
        return std::make_shared<PreferenceStore<RecentSearches>>(RecentSearchesStore::kBoxName,
                                                                 l->resolve<BoxStorageService>(), *l);
    });
    // One shared instance matters here: the queue is a member of the store, so two stores would
    // each have their own queue and their read-modify-writes could interleave.
    locator.registerLazy<RecentSearchesStore>(
        [l] { return std::make_shared<RecentSearchesStore>(l->resolve<PreferenceStore<RecentSearches>>()); });
    locator.registerLazy<RecentSearchesRepository>([l] {
        return std::make_shared<RecentSearchesRepository>(l->resolve<RecentSearchesStore>(), l->resolve<AppLogger>());
    });
    const auto useCase = [l]<typename U>() {
        l->registerLazy<U>(
            [l] { return std::make_shared<U>(l->resolve<RecentSearchesRepository>(), l->resolve<AppLogger>()); });
    };
    useCase.operator()<GetRecentSearches>();
    useCase.operator()<AddRecentSearch>();
    useCase.operator()<ClearRecentSearchHistory>();
}

}  // namespace brevlin
