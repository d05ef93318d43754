#pragma once
// What the browse screens read of the user's collections and category visibility, and the loads
// they ask for. The collections' own controllers stand behind it in the program
// (CollectionsOverControllers); in tests MemoryCollectionsFeed holds the states.
//
// Each getter answers none (or the empty favourites state) while its holder is not loaded;
// a change of a holder's state emits its signal. Keys are "<stream type>:<id>".
//
// Threads: UI thread.

#include "app/records/CollectionRecords.h"
#include "app/records/FavoritesState.h"

#include <QObject>
#include <QSet>
#include <QStringList>
#include <optional>
#include <vector>

namespace brevlin {

class CollectionsFeed : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual FavoritesState favorites() const = 0;
    virtual std::optional<QStringList> watchLaterKeys() const = 0;
    // Newest update first.
    virtual std::optional<std::vector<ContinueWatchingEntry>> continueWatching() const = 0;
    virtual std::optional<QSet<QString>> hiddenCategoryKeys() const = 0;

    // Each holder forgets the selected account and returns to its initial state.
    virtual void resetAll() = 0;
    // The favourites' forced load, the watch-later load and the continue-watching load.
    virtual void reloadCollections() = 0;
    virtual void loadCategoryVisibility() = 0;
    // Each holder's 300-second gate decides.
    virtual void refreshFavoritesIfStale() = 0;
    virtual void refreshWatchLaterIfStale() = 0;
    virtual void refreshContinueWatchingIfStale() = 0;

signals:
    void favoritesChanged();
    void watchLaterChanged();
    void continueWatchingChanged();
    void visibilityChanged();
};

class MemoryCollectionsFeed final : public CollectionsFeed {
    Q_OBJECT
public:
    using CollectionsFeed::CollectionsFeed;

    FavoritesState favorites() const override { return m_favorites; }
    std::optional<QStringList> watchLaterKeys() const override { return m_watchLater; }
    std::optional<std::vector<ContinueWatchingEntry>> continueWatching() const override { return m_progress; }
    std::optional<QSet<QString>> hiddenCategoryKeys() const override { return m_hidden; }

    void setFavorites(FavoritesState s) { m_favorites = std::move(s); emit favoritesChanged(); }
    void setWatchLater(std::optional<QStringList> keys) { m_watchLater = std::move(keys); emit watchLaterChanged(); }
    void setContinueWatching(std::optional<std::vector<ContinueWatchingEntry>> e) { m_progress = std::move(e); emit continueWatchingChanged(); }
    void setHiddenCategoryKeys(std::optional<QSet<QString>> keys) { m_hidden = std::move(keys); emit visibilityChanged(); }

    void resetAll() override { ++resets; }
    void reloadCollections() override { ++reloads; }
    void loadCategoryVisibility() override { ++visibilityLoads; }
    void refreshFavoritesIfStale() override { ++staleRefreshes; }
    void refreshWatchLaterIfStale() override { ++staleRefreshes; }
    void refreshContinueWatchingIfStale() override { ++staleRefreshes; }

    int resets = 0, reloads = 0, visibilityLoads = 0, staleRefreshes = 0;

private:
    FavoritesState m_favorites = FavoritesLoaded{};
    std::optional<QStringList> m_watchLater = QStringList{};
    std::optional<std::vector<ContinueWatchingEntry>> m_progress = std::vector<ContinueWatchingEntry>{};
    std::optional<QSet<QString>> m_hidden = QSet<QString>{};
};

}  // namespace brevlin
