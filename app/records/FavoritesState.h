#pragma once
// The states of the favourites and the two views of them that the browse screens read.
//
// FavoritesLoaded keeps its items and its keys ("<stream type>:<stream id>") apart: a toggle
// changes the keys at once and the items when the backend answers, so keys may run ahead of
// items (an add on its way) or behind them (a removal on its way). The keys keep the order in
// which they were added.

#include "app/records/CollectionRecords.h"

#include <QStringList>
#include <variant>
#include <vector>

namespace brevlin {

struct FavoritesInitial {
    bool operator==(const FavoritesInitial &) const = default;
};
struct FavoritesLoading {
    bool operator==(const FavoritesLoading &) const = default;
};
struct FavoritesError {
    QString message;
    bool operator==(const FavoritesError &) const = default;
};

struct FavoritesLoaded {
    std::vector<FavoriteEntry> items;
    QStringList keys;  // unique, in the order added

    // Ids whose key has no item yet first, newest added first; then the ids of the items of that
    // type whose key is still there, newest creation first.
    QStringList orderedIdsOf(StreamType type) const;
    bool operator==(const FavoritesLoaded &) const = default;
};

using FavoritesState = std::variant<FavoritesInitial, FavoritesLoading, FavoritesLoaded, FavoritesError>;

// The stream ids of the keys of that type, in key order; empty for every state but loaded.
QStringList keysWithPrefix(const FavoritesState &state, StreamType type);

}  // namespace brevlin
