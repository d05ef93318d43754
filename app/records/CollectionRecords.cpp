/*
 * Answers questions about the user's collections: the favourites and watch-later lists,
 * continue-watching progress and hidden categories. Each state is a variant, and the query
 * functions look for its loaded alternative first, falling back to an empty, false or visible
 * answer when it holds another. The two lists share one template whose `keys`, built by fromItems,
 * serve membership tests while `items` supply the dates for ordering.
 */
#include "app/records/CollectionRecords.h"
#include "app/records/CollectionStates.h"

#include <algorithm>

namespace brevlin {

namespace {

// The colon is part of the prefix, so a type whose name begins with another's cannot match it.
// Only the prefix is cut off: an id that contains a colon itself stays whole.
QStringList idsWithPrefix(const QStringList &keys, StreamType type) {
    const QString prefix = toName(type) + QLatin1Char(':');
    QStringList ids;
    for (const auto &key : keys)
        if (key.startsWith(prefix)) ids.push_back(key.mid(prefix.size()));
    return ids;
}

}  // namespace

template <typename Tag>
StreamListLoaded<Tag> StreamListLoaded<Tag>::fromItems(std::vector<Entry> items) {
    // Keys are unique and in order of first appearance, while `items` keeps every entry, repeats
    // included. They are built before `items` is moved from.
    StreamListLoaded loaded;
    for (const auto &e : items) {
        const QString key = collectionItemKey(e.streamType, e.streamId);
        if (!loaded.keys.contains(key)) loaded.keys.push_back(key);
    }
    loaded.items = std::move(items);
    return loaded;
}

// Ids without an item come first, last key foremost, then the others by newest item. With keys a,
// b, c, where a was created at 1, c at 5 and b has no item, the result is b, c, a.
template <typename Tag>
QStringList StreamListLoaded<Tag>::orderedIdsOf(StreamType type) const {
    const QStringList ids = idsWithPrefix(keys, type);
    std::vector<Entry> ofType;
    std::copy_if(items.begin(), items.end(), std::back_inserter(ofType), [&](const Entry &e) { return e.streamType == type; });
    // Stable, so items created at the same moment keep their list order. With the newest in front,
    // the loop below keeps a repeated id at its latest date.
    std::stable_sort(ofType.begin(), ofType.end(), [](const Entry &a, const Entry &b) { return a.createdAt.isAfter(b.createdAt); });
    QStringList backed;
    for (const auto &e : ofType)
        if (ids.contains(e.streamId) && !backed.contains(e.streamId)) backed.push_back(e.streamId);
    QStringList out;
    for (auto it = ids.crbegin(); it != ids.crend(); ++it)
        if (!backed.contains(*it)) out.push_back(*it);
    out.append(backed);
    return out;
}

template <typename Tag>
QStringList keysWithPrefix(const StreamListState<Tag> &state, StreamType type) {
    if (const auto *loaded = std::get_if<StreamListLoaded<Tag>>(&state)) return idsWithPrefix(loaded->keys, type);
    return {};
}

template <typename Tag>
bool stateHasItem(const StreamListState<Tag> &state, StreamType type, const QString &streamId) {
    const auto *loaded = std::get_if<StreamListLoaded<Tag>>(&state);
    return loaded && loaded->hasKey(collectionItemKey(type, streamId));
}

// The templates are defined in this source file, so another tag type needs its own lines here or
// its users will not link.
template struct StreamListLoaded<FavoriteTag>;
template struct StreamListLoaded<WatchLaterTag>;
template QStringList keysWithPrefix(const FavoritesState &, StreamType);
template QStringList keysWithPrefix(const WatchLaterState &, StreamType);
template bool stateHasItem(const FavoritesState &, StreamType, const QString &);
template bool stateHasItem(const WatchLaterState &, StreamType, const QString &);

const std::vector<ContinueWatchingEntry> &continueWatchingEntries(const ContinueWatchingState &state) {
    // Gives the function something lasting to return by reference when nothing is loaded.
    static const std::vector<ContinueWatchingEntry> none;
    const auto *loaded = std::get_if<ContinueWatchingLoaded>(&state);
    return loaded ? loaded->entries : none;
}

// The pointer leads into the state's own vector and is valid only while that state lives
// unchanged.
const ContinueWatchingEntry *progressEntryOf(const ContinueWatchingState &state, StreamType type, const QString &streamId) {
    for (const auto &e : continueWatchingEntries(state))
        if (e.streamType == type && e.streamId == streamId) return &e;
    return nullptr;
}

bool progressEntryMatches(const ContinueWatchingEntry &entry, const QString &id, StreamType type) {
    // An entry with a series id answers to that id alone, not to its stream id; progressEntryOf
    // and removeProgressEntries compare stream ids instead.
    return entry.streamType == type && entry.seriesId.value_or(entry.streamId) == id;
}

std::vector<ContinueWatchingEntry> removeProgressEntries(std::vector<ContinueWatchingEntry> entries,
                                                         const QStringList &streamIds, StreamType type) {
    std::erase_if(entries, [&](const ContinueWatchingEntry &e) { return e.streamType == type && streamIds.contains(e.streamId); });
    return entries;
}

const QList<MediaCategory> &CategoryVisibilityState::categoriesOf(StreamType type) const {
    switch (type) {
    case StreamType::series: return seriesCategories;
    case StreamType::live: return liveCategories;
    case StreamType::movie: break;
    }
    return movieCategories;
}

bool isCategoryVisible(const CategoryVisibilityStatus &state, StreamType contentType, const QString &categoryId) {
    const auto *loaded = std::get_if<CategoryVisibilityState>(&state);
    // Until the visibility state is loaded, every category counts as visible.
    return !loaded || !loaded->hidden.contains(collectionItemKey(contentType, categoryId));
}

int resumePositionFor(int position, std::optional<int> total) {
    if (position < 10) return 0;
    if (!total || *total <= 0) return position;
    if (position >= *total) return 0;
    // Close to the end means starting over. Of 6000, 5700 is 95% and gives 0, while 5699 is kept.
    // Below a total of 600 the 30 left over decides first: 271 of 300 is about 90% but gives 0.
    // The 64-bit products keep long positions from overflowing an int.
    if (int64_t(position) * 1000 * 100 >= int64_t(*total) * 1000 * 95 || *total - position < 30) return 0;
    return position;
}

}  // namespace brevlin
