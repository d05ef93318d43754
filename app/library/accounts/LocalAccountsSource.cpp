/*
 * Forwards account reads and writes to the per-owner cache store and logs what goes wrong on the
 * way. Reads and writes differ in what the caller sees: a read hides ordinary errors behind an
 * empty answer, while a write passes on whatever was thrown, so a change that was not stored
 * cannot pass for a stored one.
 */
#include "app/library/accounts/LocalAccountsSource.h"

#include "app/boxstore/storage/SecureStorageFailure.h"
#include "app/core/UseCase.h"

namespace brevlin {

LocalAccountsSource::LocalAccountsSource(std::shared_ptr<AccountCacheStore> store, std::shared_ptr<const AppLogger> logger)
    : m_store(std::move(store)), m_logger(std::move(logger)) {}

QCoro::Task<std::vector<CachedAccount>> LocalAccountsSource::getAll(QString owner) {
    try {
        // Runs before the load and inside the same try, so an ordinary error here also ends in an
        // empty list, without loadAll being tried.
        co_await m_store->deleteLegacyBoxOnce();
        co_return co_await m_store->loadAll(owner);
    } catch (const SecureStorageException &e) {
        m_logger->logError(QStringLiteral("❌ Secure storage unavailable getting all accounts: ") + QString::fromUtf8(e.what()), kTag);
        // Rethrown so that a store that cannot be unlocked is not taken for an owner without
        // accounts.
        throw;
    } catch (...) {
        m_logger->logError(QStringLiteral("❌ Error getting all accounts: ") + errorText(std::current_exception()), kTag);
    }
    // Reached only after an ordinary error, which the caller can tell from an empty cache by the
    // log alone.
    co_return std::vector<CachedAccount>{};
}

QCoro::Task<std::optional<CachedAccount>> LocalAccountsSource::getById(QString owner, QString id) {
    try {
        co_return co_await m_store->get(owner, id);
    } catch (const SecureStorageException &e) {
        m_logger->logError(QStringLiteral("❌ Secure storage unavailable getting account by ID: ") + QString::fromUtf8(e.what()), kTag);
        throw;
    } catch (...) {
        m_logger->logError(QStringLiteral("❌ Error getting account by ID: ") + errorText(std::current_exception()), kTag);
    }
    // As in getAll, a failed read and an absent account look alike to the caller.
    co_return std::nullopt;
}

QCoro::Task<CachedAccount> LocalAccountsSource::put(QString owner, CachedAccount account) {
    try {
        co_await m_store->putCachedAccount(owner, account.id, account);
    } catch (...) {
        m_logger->logError(QStringLiteral("❌ Error saving account: ") + errorText(std::current_exception()), kTag);
        throw;
    }
    // This is the account as passed in, not read back from the store; it is reached only once the
    // write has finished.
    co_return account;
}

QCoro::Task<void> LocalAccountsSource::remove(QString owner, QString id) {
    try {
        co_await m_store->remove(owner, id);
    } catch (...) {
        m_logger->logError(QStringLiteral("❌ Error deleting account: ") + errorText(std::current_exception()), kTag);
        throw;
    }
}

QCoro::Task<void> LocalAccountsSource::resetOwner(QString owner) {
    try {
        co_await m_store->clearOwner(owner);
    } catch (...) {
        m_logger->logError(QStringLiteral("❌ Error resetting account secure storage: ") + errorText(std::current_exception()), kTag);
        throw;
    }
}

}  // namespace brevlin
