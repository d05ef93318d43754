/*
 * Forwards the guide's reads, writes and deletions to the catalogue cache, passing the account key
 * along with each entry call. Every method first copies the shared pointer into its coroutine, so
 * the cache outlives a suspension even if this object is destroyed meanwhile.
 */
#include "app/GuideCatalogOverCache.h"

namespace brevlin {

QCoro::Task<void> GuideCatalogOverCache::cleanupOnce() {
    auto cache = m_cache;
    co_await cache->cleanupOnce();
}

QCoro::Task<QMap<QString, QString>> GuideCatalogOverCache::readAllGuideEntries(QString accountKey) {
    auto cache = m_cache;
    co_return co_await cache->guide().readAllStoreEntries(std::move(accountKey));
}

QCoro::Task<std::optional<QString>> GuideCatalogOverCache::readGuideEntry(QString accountKey, QString channelKey) {
    auto cache = m_cache;
    co_return co_await cache->guide().readStoreEntry(std::move(accountKey), std::move(channelKey));
}

QCoro::Task<void> GuideCatalogOverCache::writeGuideEntry(QString accountKey, QString channelKey, QString json) {
    auto cache = m_cache;
    // The store is written in batches, so a single entry goes as a list of one: its key and its
    // JSON as UTF-8 bytes.
    KeyedTexts entries;
    entries.emplace_back(std::move(channelKey), json.toUtf8());
    co_await cache->guide().putStoreEntries(std::move(accountKey), std::move(entries));
}

QCoro::Task<void> GuideCatalogOverCache::deleteGuideEntries(QString accountKey, QStringList channelKeys) {
    auto cache = m_cache;
    co_await cache->guide().deleteStoreEntries(std::move(accountKey), std::move(channelKeys));
}

QCoro::Task<QList<LiveStream>> GuideCatalogOverCache::cachedLiveStreams(QString accountKey) {
    auto cache = m_cache;
    co_return co_await cache->cachedLiveStreams(std::move(accountKey));
}

}  // namespace brevlin
