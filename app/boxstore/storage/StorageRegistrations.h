#pragma once
// The storage layer's registrations in the ServiceLocator. They only register; every service is
// built at its first lookup.
//
// registerStorageServices (in the data-sources-and-stores group): the protected-storage client
// (the system keychain unless the composition root makes its own), the box registry and BoxStorageService, GuestStore (protected storage
// and the system clock), AccountCacheStore (a factory: stores are cheap and share their boxes),
// and the JSON-map factories of CachedAccount and RecentSearches.
//
// registerGuestDataServices (first in the repository group, its use cases in the use-case group):
// GuestDataService from GuestStore, the AppLogger and `isSignedIn` (true when the backend
// client's current session has a user; asked at every call), then IsGuestSessionActive,
// StartGuestSession, EndGuestSession, HasGuestData and DiscardGuestData.
//
// registerRecentSearchServices (with the settings stores of the state-holder group): the
// PreferenceStore of RecentSearches, its serialising RecentSearchesStore, RecentSearchesRepository
// and GetRecentSearches, AddRecentSearch and ClearRecentSearchHistory.

#include "app/core/ServiceLocator.h"

#include <functional>
#include <memory>

namespace brevlin {

class ProtectedStorage;

void registerStorageServices(ServiceLocator &locator,
                             std::function<std::shared_ptr<ProtectedStorage>()> protectedStorage = {});
void registerGuestDataServices(ServiceLocator &locator, std::function<bool()> isSignedIn);
void registerRecentSearchServices(ServiceLocator &locator);

}  // namespace brevlin
