#pragma once
// The background write of a synced catalogue into the account's boxes, by difference: only new
// and changed items are encoded and written (changed movies and series keep the details stored
// with them), items that are gone are deleted, and the list signatures and the list's order (the
// source's, CatalogOrder.h) follow.
//
// The writes of one account run one sync after another, in the order the syncs started: a slow,
// older write can never delete or overwrite what a newer one wrote. Writes of different accounts
// run side by side. A list written into a memory-only box (no box key) is reported as such and
// logged, never as saved.

#include "app/library/catalog/CatalogCache.h"

#include <QCoro/QCoroTask>
#include <map>
#include <optional>

namespace brevlin {

// The lists of one sync; an absent list keeps its cache (its fetch failed).
struct CatalogLists {
    std::optional<QList<MediaCategory>> liveCategories;
    std::optional<QList<LiveStream>> liveStreams;
    std::optional<QList<MediaCategory>> movieCategories;
    std::optional<QList<Movie>> movies;
    std::optional<QList<Series>> series;
    std::optional<QList<MediaCategory>> seriesCategories;
};

struct ListWriteReport {
    QString label;
    qsizetype written = 0;  // new and changed entries
    qsizetype removed = 0;
    bool failed = false;
    bool memoryOnly = false;
    bool operator==(const ListWriteReport &) const = default;
};

class CatalogWriter {
public:
    explicit CatalogWriter(std::shared_ptr<CatalogCache> cache) : m_cache(std::move(cache)) {}

    // Starts the write and returns at once; the handle gives the reports once the write ended
    // (lists in the order movies, series, live streams, movie, series, live categories).
    SharedTask<QList<ListWriteReport>> runCacheWriteInBackground(QString accountKey, CatalogLists lists);

    QCoro::Task<ListWriteReport> writeMovies(QString accountKey, QList<Movie> movies);
    QCoro::Task<ListWriteReport> writeSeries(QString accountKey, QList<Series> series);
    QCoro::Task<ListWriteReport> writeLiveStreams(QString accountKey, QList<LiveStream> streams);
    QCoro::Task<ListWriteReport> writeCategories(QString accountKey, CategoryType type, QList<MediaCategory> categories);

    // The entry written in place of a changed one: the stored entry's other fields (details,
    // episodes) kept, the list fields from the fresh one. The fresh text when either is not JSON.
    static QByteArray patchMovieEntry(const QString &stored, const QByteArray &fresh);
    static QByteArray patchSeriesEntry(const QString &stored, const QByteArray &fresh);

private:
    struct ListSpec;
    template <typename Item, typename Key, typename Print, typename Encode>
    QCoro::Task<ListWriteReport> writeCatalogList(ListSpec spec, QList<Item> items, Key key, Print print, Encode encode);
    QCoro::Task<QList<ListWriteReport>> runWrite(QString accountKey, CatalogLists lists, SharedTask<QList<ListWriteReport>> previous);

    const std::shared_ptr<CatalogCache> m_cache;
    std::map<QString, SharedTask<QList<ListWriteReport>>> m_lastWrite;  // by account key
};

}  // namespace brevlin
