/*
 * Turns a catalogue snapshot into three lists of visible positions with folded titles, and answers
 * queries with catalogue positions. Building splits the hidden keys by stream type, filters each
 * list and folds the titles that remain. A search folds the query once, classifies the entries of
 * each part and maps the matches back to positions, which have meaning only against the snapshot
 * the index holds.
 */
#include "app/browse/SearchIndex.h"

#include "app/browse/BrowseKind.h"

#include <numeric>

namespace brevlin {

namespace {

QSet<QString> idsOf(const QSet<QString> &keys, StreamType type) {
    const QString prefix = toName(type) + QLatin1Char(':');
    QSet<QString> out;
    // The colon is part of the prefix, so for a type named x the key "x:7" gives "7", and a longer
    // type name starting with x is not taken for it.
    for (const QString &k : keys)
        if (k.startsWith(prefix)) out.insert(k.mid(prefix.size()));
    return out;
}

template <typename T, typename Hidden, typename Title>
SearchIndexPart part(const QList<T> &items, Hidden hidden, Title title) {
    SearchIndexPart p;
    for (int i = 0; i < items.size(); ++i)
        if (!hidden(items[i])) p.positions.push_back(i);
    // Titles are numbered by entry: with items 0 and 2 visible, entry 1 reads the title of item 2.
    // The positions must be complete here, as their number is the title count.
    p.titles = FoldedTitles(int(p.positions.size()), [&](int e) { return title(items[p.positions[size_t(e)]]); });
    return p;
}

std::vector<int> search(const SearchIndexPart &p, const QByteArray &q) {
    std::vector<int> entries(p.positions.size());
    std::iota(entries.begin(), entries.end(), 0);
    std::vector<int> out = groupByMatch(entries, p.titles.classify(q));
    // With positions {0, 2, 5}, the entries {2, 0} become {5, 0}; the grouping order is kept.
    for (int &e : out) e = p.positions[size_t(e)];
    return out;
}

}  // namespace

SearchIndex buildSearchIndex(std::shared_ptr<const CatalogSnapshot> snapshot, const QSet<QString> &hidden) {
    SearchIndex index;
    const CatalogSnapshot &s = *snapshot;
    const QSet<QString> movieIds = idsOf(hidden, StreamType::movie), seriesIds = idsOf(hidden, StreamType::series),
                        liveIds = idsOf(hidden, StreamType::live);
    index.movies = part(s.movies, [&](const Movie &m) { return movieIds.contains(m.categoryId.toString()); },
                        [](const Movie &m) { return m.name.toString(); });
    index.series = part(s.series, [&](const Series &m) { return seriesIds.contains(m.categoryId.toString()); },
                        [](const Series &m) { return m.name.toString(); });
    // A channel is searched by its display name when it has one, even though the result card shows
    // its plain name.
    index.channels = part(s.liveStreams, [&](const LiveStream &c) { return isHiddenByCategory(channelCategoryIds(c), liveIds); },
                          [](const LiveStream &c) { return (c.displayName ? *c.displayName : c.name).toString(); });
    index.snapshot = std::move(snapshot);
    return index;
}

SearchResults searchIndex(const SearchIndex &index, QStringView query) {
    const QByteArray q = foldedQuery(query);
    if (q.isEmpty()) return {};
    return {search(index.movies, q), search(index.series, q), search(index.channels, q)};
}

}  // namespace brevlin
