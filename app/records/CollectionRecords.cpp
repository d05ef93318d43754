#include "app/records/CollectionRecords.h"
#include "app/records/FavoritesState.h"

#include <algorithm>

namespace brevlin {

namespace {

QStringList idsWithPrefix(const QStringList &keys, StreamType type) {
    const QString prefix = toName(type) + QLatin1Char(':');
    QStringList ids;
    for (const auto &key : keys)
        if (key.startsWith(prefix)) ids.push_back(key.mid(prefix.size()));
    return ids;
}

}  // namespace

QStringList keysWithPrefix(const FavoritesState &state, StreamType type) {
    if (const auto *loaded = std::get_if<FavoritesLoaded>(&state)) return idsWithPrefix(loaded->keys, type);
    return {};
}

QStringList FavoritesLoaded::orderedIdsOf(StreamType type) const {
    const QStringList ids = idsWithPrefix(keys, type);
    std::vector<FavoriteEntry> ofType;
    std::copy_if(items.begin(), items.end(), std::back_inserter(ofType),
                 [&](const FavoriteEntry &e) { return e.streamType == type; });
    std::stable_sort(ofType.begin(), ofType.end(),
                     [](const FavoriteEntry &a, const FavoriteEntry &b) { return a.createdAt.isAfter(b.createdAt); });
    QStringList backed;
    for (const auto &e : ofType)
        if (ids.contains(e.streamId) && !backed.contains(e.streamId)) backed.push_back(e.streamId);
    QStringList out;
    for (auto it = ids.crbegin(); it != ids.crend(); ++it)
        if (!backed.contains(*it)) out.push_back(*it);
    out.append(backed);
    return out;
}

}  // namespace brevlin
