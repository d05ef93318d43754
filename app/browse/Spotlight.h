#pragma once
// The daily spotlight of the compact movie and series pages: up to five featured titles that
// have artwork (preferring those with a backdrop or a description), in an order shuffled once
// per UTC day, cached per kind so page rebuilds never reshuffle it.
//
// The shuffle is the program's own: a Fisher-Yates pass from the last position down, drawing
// from SplitMix64 seeded with the day number, so a day always gives the same order on every
// machine.
//
// Threads: UI thread (the caches are process-wide and unguarded).

#include "app/records/ContentRecords.h"

#include <QSet>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <vector>

namespace brevlin {

struct FeaturedEntry {
    QVariant item;  // the Movie or Series
    QString kind;   // "movie" or "series"
    QString kindLabelKey;
    QString title, imageUrl, backdropUrl, description, genre, year;
    // The year and genre that are present, joined by "  ·  ".
    QString metaLine() const;
    bool operator==(const FeaturedEntry &o) const {
        return kind == o.kind && title == o.title && imageUrl == o.imageUrl && backdropUrl == o.backdropUrl &&
               description == o.description && genre == o.genre && year == o.year;
    }
};

// Whole days since 1970-01-01 UTC.
int64_t spotlightDay(int64_t epochMillis);
// A permutation of 0..n-1, the same for the same seed.
std::vector<int> dailyShuffle(int n, uint64_t seed);

std::vector<FeaturedEntry> featuredEntries(const QList<Movie> &items, const QList<MediaCategory> &categories,
                                           const QSet<QString> &hiddenIds, int64_t day);
std::vector<FeaturedEntry> featuredEntries(const QList<Series> &items, const QList<MediaCategory> &categories,
                                           const QSet<QString> &hiddenIds, int64_t day);

// Through the kind's cache: computed again only for another item list, category list (by
// identity), hidden set or day.
std::vector<FeaturedEntry> featuredFor(const QList<Movie> &items, const QList<MediaCategory> &categories,
                                       const QSet<QString> &hiddenIds, int64_t day);
std::vector<FeaturedEntry> featuredFor(const QList<Series> &items, const QList<MediaCategory> &categories,
                                       const QSet<QString> &hiddenIds, int64_t day);

}  // namespace brevlin
