/*
 * Builds the accessors through which browse code reads channels, movies and series alike. Each
 * factory returns a BrowseKind whose itemsOf turns a snapshot into a KindList, with posterList()
 * supplying what movies and series have in common. The accessors capture the list by value, which
 * for a QList shares the data, so records stay readable after the snapshot is gone. Positions are
 * not checked, so callers must stay within 0 to count - 1.
 */
#include "app/browse/BrowseKind.h"

#include <QVariant>

namespace brevlin {

QList<Text> channelCategoryIds(const LiveStream &c) { return c.categoryIds.isEmpty() ? QList<Text>{c.categoryId} : c.categoryIds; }

// One hidden id is enough: an item in categories 5 and 9 is hidden when just 9 is in the set.
bool isHiddenByCategory(const QList<Text> &categoryIds, const QSet<QString> &hiddenIds) {
    if (hiddenIds.isEmpty()) return false;
    for (const Text &id : categoryIds)
        if (hiddenIds.contains(id.toString())) return true;
    return false;
}

bool hasEpisodeAfter(const Series &series, const QString &episodeId) {
    // A panel's series list carries no episodes; they come with the series' details. Until they
    // are known nothing says the finished episode was the last, so the series is kept.
    if (series.seasonEpisodes.empty()) return true;
    // Carries over from season to season, so the last episode of one season counts as followed
    // when a later season has any. An id that is not found gives false.
    bool seen = false;
    for (const auto &[season, episodes] : series.seasonEpisodes) {
        // Sorted as a copy because the series is const. The stable sort keeps episodes with equal
        // numbers in their given order.
        QList<Episode> ordered = episodes;
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const Episode &a, const Episode &b) { return a.episodeNumber < b.episodeNumber; });
        for (const Episode &e : ordered) {
            if (seen) return true;
            if (e.id == episodeId) seen = true;
        }
    }
    return false;
}

namespace {

// Zero and negative ratings count as no rating, just as positiveAdded() treats times at or before
// the epoch.
std::optional<double> positiveRating(double r) { return r > 0 ? std::optional(r) : std::nullopt; }
std::optional<int64_t> positiveAdded(const DateTime &t) {
    const int64_t ms = t.millisSinceEpoch();
    return ms > 0 ? std::optional(ms) : std::nullopt;
}

// The accessors common to movies and series (one category id each).
template <typename T, typename KeyFn>
KindList posterList(const QList<T> &list, KeyFn key) {
    KindList k;
    // Empty lists all get a null identity, so one empty list is recognised as equal to the next.
    k.identity = list.isEmpty() ? nullptr : list.constData();
    k.count = int(list.size());
    k.keyOf = [list, key](int i) { return QString(key(list[i])); };
    k.anyCategoryIn = [list](int i, const QSet<QString> &ids) { return ids.contains(list[i].categoryId.toString()); };
    k.inCategory = [list](int i, const QString &id) { return list[i].categoryId == id; };
    k.nameOf = [list](int i) { return list[i].name.toString(); };
    k.plainNameOf = k.nameOf;
    k.ratingOf = [list](int i) { return positiveRating(list[i].rating); };
    k.addedAtOf = [list](int i) { return positiveAdded(list[i].added); };
    k.imageOf = [list](int i) { return list[i].cover.toString(); };
    k.itemOf = [list](int i) { return QVariant::fromValue(list[i]); };
    return k;
}

}  // namespace

BrowseKind liveBrowseKind() {
    BrowseKind kind;
    kind.streamType = StreamType::live;
    // Matches the accessors below: channels fill in neither ratingOf nor addedAtOf, so the orders
    // by rating and by added time are not offered.
    kind.allowedSorts = {ContentSortOrder::panel, ContentSortOrder::nameAscending};
    kind.itemsOf = [](const CatalogSnapshot &s) {
        const QList<LiveStream> list = s.liveStreams;
        KindList k;
        k.identity = list.isEmpty() ? nullptr : list.constData();
        k.count = int(list.size());
        // A channel without a stream id gets an empty key.
        k.keyOf = [list](int i) { return list[i].streamId ? list[i].streamId->toString() : QString(); };
        k.anyCategoryIn = [list](int i, const QSet<QString> &ids) { return isHiddenByCategory(channelCategoryIds(list[i]), ids); };
        k.inCategory = [list](int i, const QString &id) {
            const auto &c = list[i];
            // categoryId counts only when categoryIds is empty, the same rule as
            // channelCategoryIds(). With ids 3 and 7 and a categoryId of 1, the channel is not in
            // category 1.
            if (c.categoryIds.isEmpty()) return c.categoryId == id;
            for (const Text &t : c.categoryIds)
                if (t == id) return true;
            return false;
        };
        // The display name wins when it is set; plainNameOf ignores it.
        k.nameOf = [list](int i) { return (list[i].displayName ? *list[i].displayName : list[i].name).toString(); };
        k.plainNameOf = [list](int i) { return list[i].name.toString(); };
        k.imageOf = [list](int i) { return list[i].iconUrl ? list[i].iconUrl->toString() : QString(); };
        k.itemOf = [list](int i) { return QVariant::fromValue(list[i]); };
        k.guideIdOf = [list](int i) { return list[i].channelId ? list[i].channelId->toString() : QString(); };
        k.nowTitleOf = [list](int i) {
            const auto &now = list[i].currentProgramme;
            return now && now->title ? now->title->toString() : QString();
        };
        return k;
    };
    // The return type must be spelled out: a deduced one would be a copy, and the std::function
    // would hand out a reference to a temporary. The reference is valid only as long as the
    // snapshot.
    kind.categoriesOf = [](const CatalogSnapshot &s) -> const QList<MediaCategory> & { return s.liveCategories; };
    return kind;
}

namespace {
// Shared by movies and series. The order is its own, with recentlyAdded ahead of panel, and
// differs from the enum's.
const std::vector<ContentSortOrder> kPosterSorts{ContentSortOrder::recentlyAdded, ContentSortOrder::panel,
                                                 ContentSortOrder::nameAscending, ContentSortOrder::nameDescending,
                                                 ContentSortOrder::rating};
}

BrowseKind movieBrowseKind() {
    BrowseKind kind;
    kind.streamType = StreamType::movie;
    kind.allowedSorts = kPosterSorts;
    kind.itemsOf = [](const CatalogSnapshot &s) { return posterList(s.movies, [](const Movie &m) { return m.streamId; }); };
    kind.categoriesOf = [](const CatalogSnapshot &s) -> const QList<MediaCategory> & { return s.movieCategories; };
    return kind;
}

BrowseKind seriesBrowseKind() {
    BrowseKind kind;
    kind.streamType = StreamType::series;
    kind.allowedSorts = kPosterSorts;
    kind.itemsOf = [](const CatalogSnapshot &s) {
        const QList<Series> list = s.series;
        KindList k = posterList(list, [](const Series &m) { return m.seriesId; });
        // For a series the entry's streamId is compared with episode ids, not with the series id.
        k.includeFinished = [list](int i, const ContinueWatchingEntry &e) { return hasEpisodeAfter(list[i], e.streamId); };
        return k;
    };
    kind.categoriesOf = [](const CatalogSnapshot &s) -> const QList<MediaCategory> & { return s.seriesCategories; };
    return kind;
}

}  // namespace brevlin
