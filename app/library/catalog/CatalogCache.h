#pragma once
// CatalogCache: every account's catalogue on disk, so the home screen shows it at the next start
// before any source answers. One encrypted box per account and record kind (movies, series,
// channels, the categories of each type, the guide), one signature box per account and list
// kind, and one box of the lists' orders per account (CatalogOrder.h), all opened through the
// box storage service and shared through one map of open boxes. A list reads back in the order
// its last write was given, as the source delivered it.
//
// Before its first box is touched in a run, the cache deletes the boxes that older versions
// wrote under other names (cleanupOnce). Reads never fail: an unreadable entry is skipped and
// counted in one log line, any other error gives an empty list. Process-wide (ServiceLocator);
// UI thread only, lists of 1500 entries or more are decoded on a worker.

#include "app/core/AppLogger.h"
#include "app/core/Async.h"
#include "app/core/Clock.h"
#include "app/library/catalog/CatalogStore.h"
#include "app/records/ContentRecords.h"
#include "app/records/ContentTypes.h"

#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

namespace brevlin {

// "cat_<type>": the signature kind of a category list.
QString categoryListKind(CategoryType type);
// The scope of a category box: "<accountKey>_<type>".
QString categoryScope(const QString &accountKey, CategoryType type);

class CatalogCache {
public:
    static inline const QString kTag = QStringLiteral("CatalogCache");
    static constexpr qsizetype kWorkerThreshold = 1500;

    CatalogCache(std::shared_ptr<BoxStorageService> service, std::shared_ptr<const AppLogger> logger,
                 std::shared_ptr<Clock> clock = systemClock());

    CatalogStore &movies() { return m_movies; }
    CatalogStore &series() { return m_series; }
    CatalogStore &liveStreams() { return m_liveStreams; }
    CatalogStore &categories() { return m_categories; }
    CatalogStore &guide() { return m_guide; }
    CatalogStore &signatures() { return m_signatures; }
    const AppLogger &logger() const { return *m_logger; }
    Clock &clock() const { return *m_clock; }

    // The older-version clean-up of this run, shared by every caller; run again at the next
    // operation when the box folder was not known yet.
    QCoro::Task<void> cleanupOnce();

    QCoro::Task<QList<Movie>> cachedMovies(QString accountKey);
    QCoro::Task<QList<Series>> cachedSeries(QString accountKey);
    QCoro::Task<QList<LiveStream>> cachedLiveStreams(QString accountKey);
    QCoro::Task<QList<MediaCategory>> cachedCategories(QString accountKey, CategoryType type);

    // One cached channel by its key, for playing it while its source cannot be reached; none when
    // the cache has no readable entry of it. Never fails.
    QCoro::Task<std::optional<LiveStream>> cachedLiveStream(QString accountKey, QString key);

    // The stored order of a list kind ("movie", "series", "live", "cat_<type>"); empty when none is
    // stored or it cannot be read. writeOrder stores one in its place.
    QCoro::Task<QByteArray> storedOrder(QString accountKey, QString kind);
    QCoro::Task<StoreWrite> writeOrder(QString accountKey, QString kind, QByteArray order);

    // Empties the account's 14 boxes; never fails to the caller.
    QCoro::Task<void> clearAccount(QString accountKey);

    // Any name a catalogue store of any version may have written (lower-case).
    static bool isCatalogueBoxName(const QString &lowerName);
    // A name an older version wrote, which the current one never reads (lower-case, no extension).
    static bool isLegacyCatalogueBoxName(const QString &lowerName);

private:
    template <typename Item, typename Decode>
    QCoro::Task<QList<Item>> readList(CatalogStore &store, QString accountKey, QString scope, QString kind, QString label,
                                      Decode decode);

    const std::shared_ptr<BoxStorageService> m_service;
    const std::shared_ptr<const AppLogger> m_logger;
    const std::shared_ptr<Clock> m_clock;
    const std::shared_ptr<OpenBoxes> m_boxes = std::make_shared<OpenBoxes>();
    CatalogStore m_movies, m_series, m_liveStreams, m_categories, m_guide, m_signatures, m_orders;
    SharedTask<int> m_cleanup;
};

}  // namespace brevlin
