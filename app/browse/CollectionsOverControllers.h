#pragma once
// The browse screens' view of the collections over the application root's controllers: the
// favourites, watch-later, continue-watching and category-visibility holders, shared with the
// detail and favourites screens and the player. A holder that is not loaded reads as none.
//
// Threads: UI thread.

#include "app/browse/CollectionsFeed.h"
#include "app/collections/CategoryVisibilityController.h"
#include "app/collections/CollectionControllers.h"

#include <memory>

namespace brevlin {

class CollectionsOverControllers final : public CollectionsFeed {
    Q_OBJECT
public:
    struct Controllers {
        std::shared_ptr<FavoritesController> favorites;
        std::shared_ptr<WatchLaterController> watchLater;
        std::shared_ptr<ContinueWatchingController> continueWatching;
        std::shared_ptr<CategoryVisibilityController> visibility;
    };

    explicit CollectionsOverControllers(Controllers controllers, QObject *parent = nullptr);

    FavoritesState favorites() const override { return m_c.favorites->state(); }
    std::optional<QStringList> watchLaterKeys() const override;
    std::optional<std::vector<ContinueWatchingEntry>> continueWatching() const override;
    std::optional<QSet<QString>> hiddenCategoryKeys() const override;

    void resetAll() override;
    void reloadCollections() override;
    void loadCategoryVisibility() override { m_c.visibility->load(); }
    void refreshFavoritesIfStale() override { m_c.favorites->refreshIfStale(); }
    void refreshWatchLaterIfStale() override { m_c.watchLater->refreshIfStale(); }
    void refreshContinueWatchingIfStale() override { m_c.continueWatching->refreshIfStale(); }

private:
    Controllers m_c;
};

}  // namespace brevlin
