#pragma once
// The logged wrapper over the per-user account cache. Operations throw: a SecureStorageException
// (no box key) is logged and passed on; other read errors are logged and read as nothing, other
// write errors are logged and passed on.
#include "app/boxstore/storage/AccountCacheStore.h"
#include "app/core/AppLogger.h"
#include <memory>
#include <optional>
#include <vector>

namespace brevlin {

class LocalAccountsSource {
public:
    static inline const QString kTag = QStringLiteral("LocalAccountsSource");

    LocalAccountsSource(std::shared_ptr<AccountCacheStore> store, std::shared_ptr<const AppLogger> logger);

    // Deletes the owner-less older box once per run first.
    QCoro::Task<std::vector<CachedAccount>> getAll(QString owner);
    QCoro::Task<std::optional<CachedAccount>> getById(QString owner, QString id);
    QCoro::Task<CachedAccount> put(QString owner, CachedAccount account);
    QCoro::Task<void> remove(QString owner, QString id);
    // Deletes only the owner's account box: the box key and every other box stay readable.
    QCoro::Task<void> resetOwner(QString owner);

private:
    std::shared_ptr<AccountCacheStore> m_store;
    std::shared_ptr<const AppLogger> m_logger;
};

}  // namespace brevlin
