#include "app/records/ContentRecords.h"

#include <QHash>

namespace brevlin {

namespace {
template <typename T>
const QList<T> &freshUnlessEmpty(const QList<T> &shown, const QList<T> &fresh) {
    return fresh.isEmpty() ? shown : fresh;
}
}  // namespace

CatalogSnapshot mergeCatalogSnapshot(const CatalogSnapshot &shown, const CatalogSnapshot &fresh) {
    CatalogSnapshot out;
    out.movies = freshUnlessEmpty(shown.movies, fresh.movies);
    out.liveStreams = freshUnlessEmpty(shown.liveStreams, fresh.liveStreams);
    out.movieCategories = freshUnlessEmpty(shown.movieCategories, fresh.movieCategories);
    out.seriesCategories = freshUnlessEmpty(shown.seriesCategories, fresh.seriesCategories);
    out.liveCategories = freshUnlessEmpty(shown.liveCategories, fresh.liveCategories);
    if (fresh.series.isEmpty()) {
        out.series = shown.series;
        return out;
    }
    QHash<QString, const Series *> withEpisodes;
    for (const Series &s : shown.series)
        if (!s.seasonEpisodes.empty()) withEpisodes.insert(s.seriesId, &s);  // a later one replaces
    if (withEpisodes.isEmpty()) {
        out.series = fresh.series;
        return out;
    }
    out.series.reserve(fresh.series.size());
    for (const Series &s : fresh.series) {
        const Series *old = s.seasonEpisodes.empty() ? withEpisodes.value(s.seriesId) : nullptr;
        out.series.append(old && old->added == s.added ? s.withSeasonEpisodes(old->seasonEpisodes) : s);
    }
    return out;
}

}  // namespace brevlin
