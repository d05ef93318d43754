/*
 * Picks up to five featured movies or series for a day from visible items that have artwork. The
 * day number seeds a repeatable shuffle of the candidates, so equal lists, hidden set and day give
 * the same picks in the same order. featuredEntries computes a selection each time, while
 * featuredFor keeps the last one per content type and returns it as long as its inputs are
 * unchanged.
 */
#include "app/browse/Spotlight.h"

#include "app/browse/BrowseKind.h"

#include <QHash>
#include <QRegularExpression>

namespace brevlin {

QString FeaturedEntry::metaLine() const {
    QStringList parts;
    if (!year.isEmpty()) parts << year;
    if (!genre.isEmpty()) parts << genre;
    return parts.join(QStringLiteral("  \u00B7  "));
}

// Integer division counts whole days: 86,399,999 gives 0 and 86,400,000 gives 1. With Unix time
// the day therefore changes at midnight UTC, not local midnight.
int64_t spotlightDay(int64_t epochMillis) { return epochMillis / 86'400'000; }

// A Fisher-Yates shuffle of 0 to n - 1 driven by SplitMix64. The result depends only on n and
// seed, because the unsigned arithmetic wraps in a defined way. Zero or negative n gives an empty
// list.
std::vector<int> dailyShuffle(int n, uint64_t seed) {
    std::vector<int> out(size_t(std::max(n, 0)));
    for (int i = 0; i < n; ++i) out[size_t(i)] = i;
    uint64_t state = seed;
    auto next = [&state] {
        uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    };
    // Each place swaps with one at or below it: for n = 3, place 2 takes a partner from next() %
    // 3, then place 1 from next() % 2.
    for (int i = n - 1; i > 0; --i) std::swap(out[size_t(i)], out[size_t(next() % uint64_t(i + 1))]);
    return out;
}

namespace {

// Takes the first four digits in a row, so "2019-05-01" and "01.05.2019" both give "2019"; text
// without such a run gives an empty year.
QString yearOf(const QString &releaseDate) {
    static const QRegularExpression fourDigits(QStringLiteral("(\\d{4})"));
    const auto m = fourDigits.match(releaseDate);
    return m.hasMatch() ? m.captured(1) : QString();
}

bool hasArtwork(const Movie &m) { return !m.cover.isEmpty() || !m.coverBig.isEmpty(); }
bool hasArtwork(const Series &s) { return !s.cover.isEmpty(); }
QString imageOf(const Movie &m) { return (m.coverBig.isEmpty() ? m.cover : m.coverBig).toString(); }
QString imageOf(const Series &s) { return s.cover.toString(); }

template <typename T>
std::vector<FeaturedEntry> select(const QList<T> &items, const QList<MediaCategory> &categories, const QSet<QString> &hidden,
                                  int64_t day, const QString &kind, const QString &labelKey) {
    QHash<QString, QString> names;
    for (const auto &c : categories) names.insert(c.id.toString(), c.name.toString());
    // Both lists hold indexes into items. Every rich entry is also eligible: it adds a backdrop or
    // a description to the required artwork.
    std::vector<int> eligible, rich;
    for (int i = 0; i < items.size(); ++i) {
        const T &t = items[i];
        if (hidden.contains(t.categoryId.toString()) || !hasArtwork(t)) continue;
        eligible.push_back(i);
        if ((t.backdropPath && !t.backdropPath->isEmpty()) || !t.description.isEmpty()) rich.push_back(i);
    }
    // With 2 rich items among 10 eligible, all 10 are candidates; with 3 rich items, only those
    // are. Fewer than 3 eligible items give no selection at all.
    const std::vector<int> &candidates = rich.size() >= 3 ? rich : eligible;
    if (candidates.size() < 3) return {};
    const std::vector<int> order = dailyShuffle(int(candidates.size()), uint64_t(day));
    std::vector<FeaturedEntry> out;
    for (size_t k = 0; k < order.size() && out.size() < 5; ++k) {
        // Two lookups are needed, since order indexes candidates and candidates index items:
        // candidates {4, 7, 9} with order {2, 0, 1} give items 9, 4 and 7.
        const T &t = items[candidates[size_t(order[k])]];
        FeaturedEntry e;
        e.item = QVariant::fromValue(t);
        e.kind = kind;
        e.kindLabelKey = labelKey;
        e.title = t.name;
        e.imageUrl = imageOf(t);
        e.backdropUrl = t.backdropPath ? t.backdropPath->toString() : QString();
        e.description = t.description;
        // The category name stands in for a missing genre; an unknown category leaves it empty,
        // and metaLine then skips it.
        e.genre = !t.genre.isEmpty() ? t.genre.toString() : names.value(t.categoryId.toString());
        e.year = yearOf(t.releaseDate);
        out.push_back(std::move(e));
    }
    return out;
}

// The key lists are held (shared, not copied), so their storage cannot be freed and taken by
// another list while the cache compares against its address.
template <typename T>
struct FeaturedCache {
    QList<T> items;
    QList<MediaCategory> categories;
    bool primed = false;
    QSet<QString> hidden;
    int64_t day = 0;
    std::vector<FeaturedEntry> entries;
};

template <typename T>
bool sameList(const QList<T> &a, const QList<T> &b) {
    // Compares storage, not elements, which takes constant time. Because the cache shares the
    // storage, a caller that changes its list detaches to a new address and is noticed. Equal
    // lists stored apart count as different, which only costs a new selection.
    return a.constData() == b.constData() && a.size() == b.size();
}

template <typename T>
std::vector<FeaturedEntry> cached(FeaturedCache<T> &cache, const QList<T> &items, const QList<MediaCategory> &categories,
                                  const QSet<QString> &hidden, int64_t day) {
    // The hidden set is compared by content and comes last, after the cheaper tests.
    if (cache.primed && sameList(cache.items, items) && sameList(cache.categories, categories) && cache.day == day &&
        cache.hidden == hidden)
        return cache.entries;
    // The cache holds one selection, so alternating between two days or two hidden sets computes
    // it anew on each call.
    cache = {items, categories, true, hidden, day, featuredEntries(items, categories, hidden, day)};
    return cache.entries;
}

// Movies and series have separate caches, so asking for one does not evict the other. Nothing
// locks them, so calls to featuredFor for the same type must not overlap.
FeaturedCache<Movie> &movieCache() {
    static FeaturedCache<Movie> c;
    return c;
}
FeaturedCache<Series> &seriesCache() {
    static FeaturedCache<Series> c;
    return c;
}

}  // namespace

std::vector<FeaturedEntry> featuredEntries(const QList<Movie> &items, const QList<MediaCategory> &categories,
                                           const QSet<QString> &hidden, int64_t day) {
    return select(items, categories, hidden, day, QStringLiteral("movie"), QStringLiteral("search_content_movie"));
}

std::vector<FeaturedEntry> featuredEntries(const QList<Series> &items, const QList<MediaCategory> &categories,
                                           const QSet<QString> &hidden, int64_t day) {
    return select(items, categories, hidden, day, QStringLiteral("series"), QStringLiteral("search_content_series"));
}

std::vector<FeaturedEntry> featuredFor(const QList<Movie> &items, const QList<MediaCategory> &categories,
                                       const QSet<QString> &hidden, int64_t day) {
    return cached(movieCache(), items, categories, hidden, day);
}

std::vector<FeaturedEntry> featuredFor(const QList<Series> &items, const QList<MediaCategory> &categories,
                                       const QSet<QString> &hidden, int64_t day) {
    return cached(seriesCache(), items, categories, hidden, day);
}

}  // namespace brevlin
