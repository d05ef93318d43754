#pragma once
// The collections' rows of the service registry: the four cloud sources, the repositories and
// use cases (lazy singletons), the controllers, and the application root's shared instances.
//
// Screens and the player reach the controllers through AppCollections, which makes one of each
// on first use and hands the same one to every asker (the home, browse, detail and favourites
// screens share them); ContinueWatchingController is also a lazy singleton of its own, and
// AppCollections hands out that one.

#include "app/collections/CategoryVisibilityController.h"
#include "app/collections/CollectionControllers.h"
#include "app/core/ServiceLocator.h"

#include <memory>

namespace brevlin {

class AppCollections {
public:
    explicit AppCollections(ServiceLocator &registry) : m_registry(registry) {}

    std::shared_ptr<FavoritesController> favorites();
    std::shared_ptr<WatchLaterController> watchLater();
    std::shared_ptr<ContinueWatchingController> continueWatching();
    std::shared_ptr<CategoryVisibilityController> categoryVisibility();

private:
    ServiceLocator &m_registry;
    std::shared_ptr<FavoritesController> m_favorites;
    std::shared_ptr<WatchLaterController> m_watchLater;
};

struct CollectionOptions {
    BackendClientGetter backend;
    // The cached category lists of an account; none leaves every category list empty.
    CachedCategoriesLoader cachedCategories;
};

// Needs AppLogger, GuestDataService and LoadActiveAccount in the registry; AnalyticsService when
// it is registered.
void registerCollectionServices(ServiceLocator &registry, CollectionOptions options);

// The collections over the process's backend client (none before start-up has made it), the
// category page reading the account's cached category lists, and the "favorites" and
// "category-visibility" routes. Needs the AppRouter and the catalogue's LoadCachedCategories.
void registerCollections(ServiceLocator &registry);

}  // namespace brevlin
