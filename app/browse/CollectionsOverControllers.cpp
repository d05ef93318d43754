/*
 * Answers the browse screens from the current state of four shared controllers, keeping no copy of
 * its own. A controller's state change is passed on as a bare signal without data, so a listener
 * calls the matching getter again to learn the new value. Resets and loads go straight to the
 * controllers, and their outcome comes back along that same signal path.
 */
#include "app/browse/CollectionsOverControllers.h"

namespace brevlin {

CollectionsOverControllers::CollectionsOverControllers(Controllers controllers, QObject *parent)
    : CollectionsFeed(parent), m_c(std::move(controllers)) {
    // Signal to signal: with this object as the receiver, the forwarding ends with it even when
    // the shared controllers live on.
    connect(m_c.favorites.get(), &CollectionListController::stateChanged, this, &CollectionsFeed::favoritesChanged);
    connect(m_c.watchLater.get(), &CollectionListController::stateChanged, this, &CollectionsFeed::watchLaterChanged);
    connect(m_c.continueWatching.get(), &ContinueWatchingController::stateChanged, this, &CollectionsFeed::continueWatchingChanged);
    connect(m_c.visibility.get(), &CategoryVisibilityController::stateChanged, this, &CollectionsFeed::visibilityChanged);
}

std::optional<QStringList> CollectionsOverControllers::watchLaterKeys() const {
    if (const auto *loaded = std::get_if<WatchLaterLoaded>(&m_c.watchLater->state())) return loaded->keys;
    return std::nullopt;
}

std::optional<std::vector<ContinueWatchingEntry>> CollectionsOverControllers::continueWatching() const {
    if (const auto *loaded = std::get_if<ContinueWatchingLoaded>(&m_c.continueWatching->state())) return loaded->entries;
    return std::nullopt;
}

// An empty set means loaded with nothing hidden, which differs from none.
std::optional<QSet<QString>> CollectionsOverControllers::hiddenCategoryKeys() const {
    if (const auto *loaded = std::get_if<CategoryVisibilityState>(&m_c.visibility->state())) return loaded->hidden;
    return std::nullopt;
}

void CollectionsOverControllers::resetAll() {
    m_c.favorites->reset();
    m_c.watchLater->reset();
    m_c.continueWatching->reset();
    m_c.visibility->reset();
}

// Category visibility is not reloaded here; it has its own call, loadCategoryVisibility.
void CollectionsOverControllers::reloadCollections() {
    m_c.favorites->load();
    m_c.watchLater->load();
    m_c.continueWatching->load();
}

}  // namespace brevlin
