#pragma once
// AccountCacheStore: each signed-in user's IPTV accounts kept on the device, so the account list
// and the home screen work before the backend answers. One sensitive box per owner (the user id),
// named accountBoxName(owner); one entry per account: key the account id, value the
// CachedAccount as JSON text.
//
// Stores are cheap: every instance shares the storage service's map of open account boxes.
// Without a readable box key every operation that needs the box throws SecureStorageException;
// other errors (engine, JSON) propagate as they are. Clean-up and reset never fail. UI thread
// only.

#include "app/boxstore/storage/BoxStorageService.h"
#include "app/boxstore/storage/BoxValueCodec.h"
#include "app/records/IptvAccount.h"

#include <QCoro/QCoroTask>
#include <memory>
#include <optional>
#include <vector>

namespace brevlin {

class AccountCacheStore {
public:
    static inline const QString kLegacyBoxName = QStringLiteral("CachedAccount");

    AccountCacheStore(std::shared_ptr<BoxStorageService> service, ServiceLocator &locator);

    QCoro::Task<BoxPtr> openAccountBox(QString owner);
    QCoro::Task<void> putCachedAccount(QString owner, QString accountId, CachedAccount record);
    QCoro::Task<void> putAccountOf(QString owner, CachedAccount record);
    QCoro::Task<std::optional<CachedAccount>> get(QString owner, QString accountId);
    // In key order.
    QCoro::Task<std::vector<CachedAccount>> loadAll(QString owner);
    QCoro::Task<void> remove(QString owner, QString accountId);
    // Forgets the open box and deletes the owner's box files (sign-out).
    QCoro::Task<void> clearOwner(QString owner);
    // Forgets the box key as well, so every box is recreated under a new key at its next open.
    QCoro::Task<void> reset(QString owner);
    // Deletes the legacy box "CachedAccount" the first time it is called in the process.
    QCoro::Task<void> deleteLegacyBoxOnce();

private:
    using Codec = BoxValueCodec<CachedAccount>;
    std::shared_ptr<BoxStorageService> m_service;
    ServiceLocator &m_locator;
};

}  // namespace brevlin
