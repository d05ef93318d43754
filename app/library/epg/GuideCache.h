#pragma once
// The on-disk guide of panel channels: one entry per channel key in the account's
// "CachedEpgData" box, the JSON text of a CachedEpgData, with its own freshness rule.
//
// - A guide with programmes is fresh while the latest end among them is not before now (a guide
//   whose programmes have no end is stale); an empty guide is fresh for 600 s after it was cached.
// - The first read of an account in a run prunes its box: entries cached more than a day ago and
//   entries that do not decode go.
// - Reads and writes never fail to the caller: an error is logged and reads as no entry, or
//   leaves the guide uncached.
// The boxes themselves belong to the catalogue cache, reached through GuideCatalog; without one
// nothing is cached. UI thread.

#include "app/core/AppLogger.h"
#include "app/core/Clock.h"
#include "app/records/ContentRecords.h"
#include "app/records/EpgRecords.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QSet>
#include <QStringList>
#include <memory>
#include <optional>

namespace brevlin {

struct CachedEpgData {
    EpgData epgData;
    DateTime cachedAt;
};

// {"epgData": {"channelId", "channelName", "hasEpgData", "programs": [{"title", "description",
// "startTime", "endTime"}]}, "cachedAt"}, times in whole milliseconds since the epoch.
QString encodeCachedEpgData(const CachedEpgData &entry);
// Lenient; none when the text is not a JSON object. A missing or unreadable "cachedAt" reads as
// `now`. Read times are local.
std::optional<CachedEpgData> decodeCachedEpgData(const QString &text, const DateTime &now);

// What the guide needs of the catalogue cache: its clean-up, the account's guide box and the
// account's cached channels. Any call may throw; the guide handles it.
class GuideCatalog {
public:
    virtual ~GuideCatalog() = default;
    virtual QCoro::Task<void> cleanupOnce() = 0;
    virtual QCoro::Task<QMap<QString, QString>> readAllGuideEntries(QString accountKey) = 0;
    virtual QCoro::Task<std::optional<QString>> readGuideEntry(QString accountKey, QString channelKey) = 0;
    virtual QCoro::Task<void> writeGuideEntry(QString accountKey, QString channelKey, QString json) = 0;
    virtual QCoro::Task<void> deleteGuideEntries(QString accountKey, QStringList channelKeys) = 0;
    virtual QCoro::Task<QList<LiveStream>> cachedLiveStreams(QString accountKey) = 0;
};

class GuideCache {
public:
    static inline const QString kTag = QStringLiteral("CatalogCache");
    static constexpr int64_t kEmptyFreshSeconds = 600;
    static constexpr int64_t kPruneAfterSeconds = 24 * 3600;

    GuideCache(std::shared_ptr<GuideCatalog> catalog, std::shared_ptr<const AppLogger> logger, std::shared_ptr<Clock> clock);

    QCoro::Task<std::optional<CachedEpgData>> readCachedGuide(QString accountKey, QString channelKey);
    bool isCachedGuideFresh(const CachedEpgData &entry) const;
    QCoro::Task<void> cacheChannelGuide(QString accountKey, EpgData data);

private:
    QCoro::Task<void> pruneGuideCacheOnce(QString accountKey);

    const std::shared_ptr<GuideCatalog> m_catalog;
    const std::shared_ptr<const AppLogger> m_logger;
    const std::shared_ptr<Clock> m_clock;
    QSet<QString> m_pruned;  // accounts pruned in this run
};

}  // namespace brevlin
