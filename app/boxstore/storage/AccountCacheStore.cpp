/*
 * Reads and writes cached accounts in one encrypted box per owner. The operations on single
 * accounts and loadAll first go through openAccountBox, which reuses an open box or opens one and
 * keeps it in the service's shared map. Clearing and resetting work by box name and open nothing.
 */
#include "app/boxstore/storage/AccountCacheStore.h"

#include "app/boxstore/storage/BoxNames.h"

namespace brevlin {

AccountCacheStore::AccountCacheStore(std::shared_ptr<BoxStorageService> service, ServiceLocator &locator)
    : m_service(std::move(service)), m_locator(locator) {}

QCoro::Task<BoxPtr> AccountCacheStore::openAccountBox(QString owner) {
    const QString name = accountBoxName(owner);
    auto &boxes = m_service->accountBoxes();
    if (BoxPtr open = boxes.openOne(name)) co_return open;
    // A closed box counts as absent in openOne, so it is opened again here. On failure nothing is
    // kept, and the next call tries afresh.
    auto opened = co_await m_service->openSensitiveBox(name);
    if (opened.isFailure()) throw SecureStorageException(opened.failure());
    boxes.keep(name, opened.value());
    co_return opened.value();
}

QCoro::Task<void> AccountCacheStore::putCachedAccount(QString owner, QString accountId, CachedAccount record) {
    BoxPtr box = co_await openAccountBox(owner);
    co_await box->put(tarn::TarnKey(accountId), Codec::encode(record));
}

QCoro::Task<void> AccountCacheStore::putAccountOf(QString owner, CachedAccount record) {
    // The id is copied first because the order in which arguments are evaluated is unspecified,
    // and the record is moved in the same call.
    const QString id = record.id;
    return putCachedAccount(std::move(owner), id, std::move(record));
}

QCoro::Task<std::optional<CachedAccount>> AccountCacheStore::get(QString owner, QString accountId) {
    BoxPtr box = co_await openAccountBox(owner);
    auto stored = box->get(tarn::TarnKey(accountId));
    if (!stored) co_return std::nullopt;
    co_return Codec::decode(*stored, m_locator);
}

QCoro::Task<std::vector<CachedAccount>> AccountCacheStore::loadAll(QString owner) {
    BoxPtr box = co_await openAccountBox(owner);
    std::vector<CachedAccount> out;
    // Null values are skipped; an exception from decoding one entry ends the whole load without a
    // partial list.
    for (const auto &value : box->values())
        if (!value.isNull()) out.push_back(Codec::decode(value, m_locator));
    co_return out;
}

QCoro::Task<void> AccountCacheStore::remove(QString owner, QString accountId) {
    BoxPtr box = co_await openAccountBox(owner);
    co_await box->deleteKey(tarn::TarnKey(accountId));
}

QCoro::Task<void> AccountCacheStore::clearOwner(QString owner) {
    const QString name = accountBoxName(owner);
    // Forgotten before the deletion suspends, so an open in the meantime cannot get the old handle
    // from the map.
    m_service->accountBoxes().forget(name);
    co_await m_service->deleteBoxFile(name);
}

QCoro::Task<void> AccountCacheStore::reset(QString owner) {
    // Only this owner's box is deleted, though the key that is dropped serves the other boxes too.
    std::vector<QString> names{accountBoxName(owner)};
    co_await m_service->resetBoxStorage(std::move(names));
}

QCoro::Task<void> AccountCacheStore::deleteLegacyBoxOnce() {
    if (m_service->legacyAccountBoxDeleted()) co_return;
    // Set before the await so that a second call during the deletion returns at once. A failed
    // deletion is logged and not retried in this process.
    m_service->legacyAccountBoxDeleted() = true;
    co_await m_service->deleteBoxFile(kLegacyBoxName);
}

}  // namespace brevlin
