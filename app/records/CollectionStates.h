#pragma once
// The states of the collection controllers, which the browse, detail, favourites and home
// screens and the player read.
//
// A loaded favourites or watch-later state keeps its items and its keys ("<stream type>:<stream
// id>") apart: a toggle changes the keys at once and the items when the backend answers, so keys
// may run ahead of items (an add on its way) or behind them (a removal on its way). The keys, not
// the items, say whether an item is in the list. Keys keep the order in which they were added.

#include "app/records/CollectionRecords.h"
#include "app/records/ContentRecords.h"

#include <QSet>
#include <QStringList>
#include <variant>
#include <vector>

namespace brevlin {

template <typename Tag>
struct StreamListInitial {
    bool operator==(const StreamListInitial &) const = default;
};
template <typename Tag>
struct StreamListLoading {
    bool operator==(const StreamListLoading &) const = default;
};
template <typename Tag>
struct StreamListError {
    QString message;
    bool operator==(const StreamListError &) const = default;
};

template <typename Tag>
struct StreamListLoaded {
    using Entry = StreamCollectionEntry<Tag>;
    std::vector<Entry> items;
    QStringList keys;  // unique, in the order added

    // The state of a freshly loaded list: its keys in item order.
    static StreamListLoaded fromItems(std::vector<Entry> items);
    bool hasKey(const QString &key) const { return keys.contains(key); }
    // Ids whose key has no item yet first, newest added first; then the ids of the items of that
    // type whose key is still there, newest creation first.
    QStringList orderedIdsOf(StreamType type) const;
    bool operator==(const StreamListLoaded &) const = default;
};

template <typename Tag>
using StreamListState = std::variant<StreamListInitial<Tag>, StreamListLoading<Tag>, StreamListLoaded<Tag>, StreamListError<Tag>>;

using FavoritesInitial = StreamListInitial<FavoriteTag>;
using FavoritesLoading = StreamListLoading<FavoriteTag>;
using FavoritesLoaded = StreamListLoaded<FavoriteTag>;
using FavoritesError = StreamListError<FavoriteTag>;
using FavoritesState = StreamListState<FavoriteTag>;

using WatchLaterInitial = StreamListInitial<WatchLaterTag>;
using WatchLaterLoading = StreamListLoading<WatchLaterTag>;
using WatchLaterLoaded = StreamListLoaded<WatchLaterTag>;
using WatchLaterError = StreamListError<WatchLaterTag>;
using WatchLaterState = StreamListState<WatchLaterTag>;

// The stream ids of the keys of that type, in key order; empty for every state but loaded.
template <typename Tag>
QStringList keysWithPrefix(const StreamListState<Tag> &state, StreamType type);
// Whether the loaded state's keys hold the item; false for every other state.
template <typename Tag>
bool stateHasItem(const StreamListState<Tag> &state, StreamType type, const QString &streamId);

struct ContinueWatchingInitial {
    bool operator==(const ContinueWatchingInitial &) const = default;
};
struct ContinueWatchingLoading {
    bool operator==(const ContinueWatchingLoading &) const = default;
};
struct ContinueWatchingLoaded {
    std::vector<ContinueWatchingEntry> entries;  // newest updated first
    bool operator==(const ContinueWatchingLoaded &) const = default;
};
struct ContinueWatchingError {
    QString message;
    bool operator==(const ContinueWatchingError &) const = default;
};
using ContinueWatchingState =
    std::variant<ContinueWatchingInitial, ContinueWatchingLoading, ContinueWatchingLoaded, ContinueWatchingError>;

// The loaded entries; empty for every other state.
const std::vector<ContinueWatchingEntry> &continueWatchingEntries(const ContinueWatchingState &state);
// The entry of that item in the loaded state, if any.
const ContinueWatchingEntry *progressEntryOf(const ContinueWatchingState &state, StreamType type, const QString &streamId);
// Whether the entry is progress of the title `id`: its series id, or its stream id when it has
// none, equals the id, and its type is `type`.
bool progressEntryMatches(const ContinueWatchingEntry &entry, const QString &id, StreamType type);
// The entries without those of `type` whose stream id is among `streamIds`.
std::vector<ContinueWatchingEntry> removeProgressEntries(std::vector<ContinueWatchingEntry> entries,
                                                         const QStringList &streamIds, StreamType type);

struct CategoryVisibilityInitial {
    bool operator==(const CategoryVisibilityInitial &) const = default;
};
struct CategoryVisibilityLoading {
    bool operator==(const CategoryVisibilityLoading &) const = default;
};
// The loaded state of the selected account's category visibility.
struct CategoryVisibilityState {
    QString accountId;
    StreamType selectedType = StreamType::movie;
    QSet<QString> hidden;  // "<content type>:<category id>"
    QList<MediaCategory> movieCategories, seriesCategories, liveCategories;
    // The kinds the account's source has, in tab order (a portal has no series, a playlist
    // channels only); selectedType is one of them.
    std::vector<StreamType> types{StreamType::movie, StreamType::series, StreamType::live};

    const QList<MediaCategory> &categoriesOf(StreamType type) const;
    bool operator==(const CategoryVisibilityState &) const = default;
};
struct CategoryVisibilityError {
    QString message;  // shown verbatim
    bool operator==(const CategoryVisibilityError &) const = default;
};
using CategoryVisibilityStatus =
    std::variant<CategoryVisibilityInitial, CategoryVisibilityLoading, CategoryVisibilityState, CategoryVisibilityError>;

// False only when the state is loaded and hides that category; every other state hides nothing.
bool isCategoryVisible(const CategoryVisibilityStatus &state, StreamType contentType, const QString &categoryId);

}  // namespace brevlin
