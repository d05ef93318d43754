#pragma once
// The guide pipeline's view of the catalogue cache: the cache's clean-up, the account's
// "CachedEpgData" box (scoped by the account key) and the account's cached live channels.

#include "app/library/catalog/CatalogCache.h"
#include "app/library/epg/GuideCache.h"

namespace brevlin {

class GuideCatalogOverCache final : public GuideCatalog {
public:
    explicit GuideCatalogOverCache(std::shared_ptr<CatalogCache> cache) : m_cache(std::move(cache)) {}

    QCoro::Task<void> cleanupOnce() override;
    QCoro::Task<QMap<QString, QString>> readAllGuideEntries(QString accountKey) override;
    QCoro::Task<std::optional<QString>> readGuideEntry(QString accountKey, QString channelKey) override;
    QCoro::Task<void> writeGuideEntry(QString accountKey, QString channelKey, QString json) override;
    QCoro::Task<void> deleteGuideEntries(QString accountKey, QStringList channelKeys) override;
    QCoro::Task<QList<LiveStream>> cachedLiveStreams(QString accountKey) override;

private:
    std::shared_ptr<CatalogCache> m_cache;
};

}  // namespace brevlin
