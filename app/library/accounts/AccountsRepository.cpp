/*
 * Serves the account list from a short-lived copy in memory, from a load already running or from a
 * new read, and runs the changes to that list. A read passes from recentAccountsOrLoad through
 * cachedAccountList to readList, which picks the guest store, the cloud or the local cache. A
 * change passes from a guarded method through mutate to its flow, which for a signed-in user
 * writes the cloud first and the cache second. The two paths meet in m_generation: changes move
 * it, and a load keeps its result for reuse only if it has not moved.
 */
#include "app/library/accounts/AccountsRepository.h"

#include "app/boxstore/storage/SecureStorageFailure.h"
#include "app/core/UseCase.h"

#include <set>

namespace brevlin {

namespace {

// An empty message becomes nullopt so that callers can put their own text in its place with
// value_or.
std::optional<QString> messageOf(const Failure &f) {
    return f.message.isEmpty() ? std::nullopt : std::optional<QString>(f.message);
}

}  // namespace

AccountsRepository::AccountsRepository(std::shared_ptr<LocalAccountsSource> local, std::shared_ptr<CloudAccountsSource> cloud,
                                       std::shared_ptr<GuestAccounts> guest, std::shared_ptr<const AppLogger> logger,
                                       std::function<std::optional<QString>()> currentUserId, std::shared_ptr<Clock> clock)
    : m_local(std::move(local)),
      m_cloud(std::move(cloud)),
      m_guest(std::move(guest)),
      m_logger(std::move(logger)),
      m_currentUserId(std::move(currentUserId)),
      m_clock(std::move(clock)) {}

// m_pending stays as it is: its stored generation no longer matches, so the next caller starts a
// new load while those already waiting still get their answer.
void AccountsRepository::bumpAccountsGeneration() {
    ++m_generation;
    m_recent.reset();
}

QCoro::Task<Result<AccountList>> AccountsRepository::recentAccountsOrLoad() {
    const auto userId = m_currentUserId();
    // The monotonic clock keeps changes of the wall clock from stretching or cutting the reuse
    // time. A list stored at 5,000,000 microseconds is reused at 24,999,999 but not at 25,000,000.
    // Without a user id nothing is reused.
    if (m_recent && userId && m_recent->userId == *userId &&
        m_clock->monotonicMicros() - m_recent->atMonotonic < std::chrono::microseconds(kReuse).count())
        co_return Result<AccountList>::success(m_recent->accounts);
    if (!m_pending || m_pending->userId != userId || m_pending->generation != m_generation) {
        // The serial lets a load clear only its own entry in m_pending. A load that completes at
        // once has done that clearing before the assignment below, so storing it would leave a
        // finished result to be handed out until the user or the generation changes.
        const quint64 serial = ++m_nextSerial;
        const int generation = m_generation;
        SharedTask<Result<AccountList>> task(cachedAccountList(serial));
        // A load that finished without suspending leaves nothing to share.
        if (!task.isDone()) m_pending = Pending{task, userId, generation, serial};
        co_return co_await task.get();
    }
    // Copied before the wait, because the load resets m_pending when it ends, while this caller
    // may still be suspended.
    auto task = m_pending->task;
    co_return co_await task.get();
}

QCoro::Task<Result<AccountList>> AccountsRepository::cachedAccountList(quint64 serial) {
    // Generation and user are noted before the read, to be compared with the values after it.
    const int generation = m_generation;
    const auto userId = m_currentUserId();
    std::optional<Result<AccountList>> result;
    try {
        result.emplace(co_await readList(userId));
    } catch (...) {
        // An exception becomes a failure result, so the steps below still run and m_pending is
        // cleared.
        result.emplace(resultFailure(QStringLiteral("Failed to get accounts: ") + errorText(std::current_exception())));
    }
    // If the generation was 4 at the start and a save has moved it to 6, the waiting callers still
    // get this list but it is not kept. A list that came from the local cache is a success too and
    // is kept in the same way.
    if (userId && result->isSuccess() && generation == m_generation && m_currentUserId() == userId)
        m_recent = Recent{result->value(), m_clock->monotonicMicros(), *userId};
    // A newer load may have taken the place by now; clearing it would stop later callers from
    // sharing that one.
    if (m_pending && m_pending->serial == serial) m_pending.reset();
    co_return std::move(*result);
}

// Guest mode is asked first and wins even when a user id is present. With neither a guest nor a
// user the answer is an empty list, not a failure.
QCoro::Task<Result<AccountList>> AccountsRepository::readList(std::optional<QString> userId) {
    auto guest = co_await m_guest->isGuestMode();
    if (!guest) co_return Result<AccountList>::failure(guest.failure());
    if (guest.value()) co_return co_await m_guest->loadAccounts();
    if (!userId) co_return Result<AccountList>::success({});
    const QString owner = *userId;
    // C++ does not allow co_await inside a catch handler, so the error text is carried out of the
    // block and the fallback is awaited after it.
    std::optional<QString> firstError;
    try {
        auto rows = co_await m_cloud->fetchAccounts();
        if (!rows) {
            m_logger->logError(QStringLiteral("Remote accounts unavailable, using the local cache: ") + rows.failure().message, kTag);
            co_return co_await cacheFallback(owner, std::nullopt);
        }
        // A secure storage error ends here, because the rows from the cloud are already in hand.
        // An exception of another type goes to the outer handler, and the answer then comes from
        // the cache.
        try {
            co_await mirror(owner, rows.value());
        } catch (const SecureStorageException &e) {
            m_logger->logError(QStringLiteral("Local account cache unavailable, remote result still used: ") + QString::fromUtf8(e.what()), kTag);
        }
        AccountList accounts;
        for (const auto &row : rows.value()) accounts.push_back(row.toAccount());
        co_return Result<AccountList>::success(std::move(accounts));
    } catch (...) {
        firstError = errorText(std::current_exception());
        m_logger->logError(QStringLiteral("Error getting all accounts: ") + *firstError);
    }
    co_return co_await cacheFallback(owner, firstError);
}

// The rows are taken by reference, so the caller must keep them alive until this task ends;
// readList does so by awaiting it on the spot.
QCoro::Task<void> AccountsRepository::mirror(QString owner, const std::vector<AccountRow> &rows) {
    const auto cached = co_await m_local->getAll(owner);
    std::set<QString> cloudIds;
    for (const auto &row : rows) cloudIds.insert(row.id);
    // With A and B cached and the cloud holding a changed B and a new C, this loop removes A and
    // the next one writes B and C.
    for (const auto &entry : cached)
        if (!cloudIds.count(entry.id)) co_await m_local->remove(owner, entry.id);
    for (const auto &row : rows) {
        const CachedAccount record{static_cast<const AccountFields &>(row)};
        // Stays false when no cached entry has this id, so a new row is written. Equal JSON text
        // means equal content, which saves a write to the store.
        bool unchanged = false;
        for (const auto &entry : cached)
            if (entry.id == row.id) unchanged = entry.toJson().dump() == record.toJson().dump();
        if (!unchanged) co_await m_local->put(owner, record);
    }
}

// An empty cache gives an empty list as a success. If the cache fails as well, a secure storage
// error is returned as its own failure; for other errors the cloud's text, when given, is
// preferred to the cache's.
QCoro::Task<Result<AccountList>> AccountsRepository::cacheFallback(QString owner, std::optional<QString> firstError) {
    try {
        const auto cached = co_await m_local->getAll(owner);
        AccountList accounts;
        for (const auto &entry : cached) accounts.push_back(entry.toAccount());
        co_return Result<AccountList>::success(std::move(accounts));
    } catch (const SecureStorageException &e) {
        if (!firstError)
            m_logger->logError(QStringLiteral("Remote and local accounts both unavailable: ") + QString::fromUtf8(e.what()), kTag);
        co_return Result<AccountList>::failure(e.failure());
    } catch (...) {
        co_return resultFailure(QStringLiteral("Failed to get accounts: ") + firstError.value_or(errorText(std::current_exception())));
    }
}

// The first bump shuts out loads that read before the change, the second those begun while the
// body was waiting. From 7 the body runs at 8 and ends at 9, so a list whose load began at 8 is
// not kept. The exception path bumps too, since the change may have reached the cloud before the
// throw.
template <typename T>
QCoro::Task<Result<T>> AccountsRepository::mutate(std::function<QCoro::Task<Result<T>>()> body) {
    bumpAccountsGeneration();
    try {
        auto result = co_await body();
        bumpAccountsGeneration();
        co_return result;
    } catch (...) {
        bumpAccountsGeneration();
        throw;
    }
}

// The lambda is no coroutine itself: it calls one that takes the account by value, so the running
// flow does not depend on the capture. The type argument is spelled out because it cannot be
// deduced from a lambda.
QCoro::Task<Result<IptvAccount>> AccountsRepository::saveAccountGuarded(IptvAccount account) {
    return mutate<IptvAccount>([this, account]() { return saveAccountFlow(account); });
}

QCoro::Task<Result<IptvAccount>> AccountsRepository::updateAccountGuarded(IptvAccount account) {
    return mutate<IptvAccount>([this, account]() { return updateAccountFlow(account); });
}

QCoro::Task<Result<IptvAccount>> AccountsRepository::updateLastUsedGuarded(QString accountId) {
    return mutate<IptvAccount>([this, accountId]() { return touchAccountLastUsed(accountId); });
}

QCoro::Task<Result<Unit>> AccountsRepository::deleteAccountGuarded(QString accountId) {
    return mutate<Unit>([this, accountId]() { return deleteAccountFlow(accountId); });
}

// The cloud decides the outcome: when it refuses, the cache is left untouched. On success the
// caller gets back the account it passed in, not a row from the cloud.
QCoro::Task<Result<IptvAccount>> AccountsRepository::saveAccountFlow(IptvAccount account) {
    auto guest = co_await m_guest->isGuestMode();
    if (!guest) co_return Result<IptvAccount>::failure(guest.failure());
    if (guest.value()) co_return co_await m_guest->saveAccount(account);
    try {
        const AccountRow row = AccountRow::fromAccount(account);
        auto saved = co_await m_cloud->createAccount(row);
        if (!saved) {
            const QString message = messageOf(saved.failure()).value_or(QStringLiteral("Remote save failed"));
            m_logger->logError(QStringLiteral("Remote saveAccount failed: ") + message, kTag);
            co_return resultFailure(QStringLiteral("Failed to save account: ") + message);
        }
        if (const auto owner = m_currentUserId()) {
            // Without this inner block a cache error would reach the outer handler and report a
            // saved account as failed. The next successful cloud load writes the missing entry
            // through mirror.
            try {
                const CachedAccount record = CachedAccount::fromAccount(account);
                co_await m_local->put(*owner, record);
            } catch (const SecureStorageException &e) {
                m_logger->logError(QStringLiteral("Account saved remotely but not cached locally: ") + QString::fromUtf8(e.what()), kTag);
            }
        }
        co_return Result<IptvAccount>::success(account);
    } catch (...) {
        const QString error = errorText(std::current_exception());
        m_logger->logError(QStringLiteral("Error saving account: ") + error);
        co_return resultFailure(QStringLiteral("Failed to save account: ") + error);
    }
}

// Guests go through the same saveAccount as for a new account. For a signed-in user the row the
// cloud sends back, not the one sent, is cached and returned.
QCoro::Task<Result<IptvAccount>> AccountsRepository::updateAccountFlow(IptvAccount account) {
    auto guest = co_await m_guest->isGuestMode();
    if (!guest) co_return Result<IptvAccount>::failure(guest.failure());
    if (guest.value()) co_return co_await m_guest->saveAccount(account);
    try {
        const AccountRow sent = AccountRow::fromAccount(account);
        auto row = co_await m_cloud->updateAccount(sent);
        if (!row) {
            const QString message = messageOf(row.failure()).value_or(QStringLiteral("Remote update failed"));
            m_logger->logError(QStringLiteral("Remote updateAccount failed: ") + message, kTag);
            co_return resultFailure(QStringLiteral("Failed to update account: ") + message);
        }
        const IptvAccount updated = row.value().toAccount();
        if (const auto owner = m_currentUserId()) {
            try {
                const CachedAccount record = CachedAccount::fromAccount(updated);
                co_await m_local->put(*owner, record);
            } catch (const SecureStorageException &e) {
                m_logger->logError(QStringLiteral("Account updated remotely but not cached locally: ") + QString::fromUtf8(e.what()), kTag);
            }
        }
        co_return Result<IptvAccount>::success(updated);
    } catch (...) {
        const QString error = errorText(std::current_exception());
        m_logger->logError(QStringLiteral("Error updating account: ") + error);
        co_return resultFailure(QStringLiteral("Failed to update account: ") + error);
    }
}

QCoro::Task<Result<IptvAccount>> AccountsRepository::touchAccountLastUsed(QString accountId) {
    auto guest = co_await m_guest->isGuestMode();
    if (!guest) co_return Result<IptvAccount>::failure(guest.failure());
    if (guest.value()) co_return co_await m_guest->selectAccount(accountId);
    // Unlike the other changes, this one demands a user before it calls the cloud. The owner is
    // fixed here, so the cache entry belongs to the user who asked.
    const auto owner = m_currentUserId();
    if (!owner) co_return resultFailure(QStringLiteral("Not authenticated"));
    try {
        auto touched = co_await m_cloud->touchLastUsed(accountId);
        if (!touched) {
            const QString message = messageOf(touched.failure()).value_or(QStringLiteral("Remote update failed"));
            m_logger->logError(QStringLiteral("Remote updateLastUsed failed: ") + message, kTag);
            co_return resultFailure(QStringLiteral("Failed to update last used: ") + message);
        }
        try {
            const auto cached = co_await m_local->getById(*owner, accountId);
            if (cached) {
                // The cloud call gets only the id, so this time comes from the local clock. If the
                // cloud's row differs, mirror replaces the entry at the next load.
                const CachedAccount stamped = cached->withLastUsedAt(m_clock->now());
                co_await m_local->put(*owner, stamped);
                co_return Result<IptvAccount>::success(stamped.toAccount());
            }
        } catch (const SecureStorageException &e) {
            m_logger->logError(QStringLiteral("Last-used updated remotely but local cache unavailable: ") + QString::fromUtf8(e.what()), kTag);
        }
        // The cloud holds the selection; the cache catches up at the next list load.
        co_return co_await accountFromCloud(accountId);
    } catch (...) {
        const QString error = errorText(std::current_exception());
        m_logger->logError(QStringLiteral("Error updating last used: ") + error);
        co_return resultFailure(QStringLiteral("Failed to update last used: ") + error);
    }
}

// Reads the whole cloud list to find one account. The caller awaits it inside its try block, so an
// exception here becomes that method's failure result.
QCoro::Task<Result<IptvAccount>> AccountsRepository::accountFromCloud(QString accountId) {
    auto rows = co_await m_cloud->fetchAccounts();
    if (!rows) co_return resultFailure(QStringLiteral("Failed to update last used: ") + rows.failure().message);
    for (const auto &row : rows.value())
        if (row.id == accountId) co_return Result<IptvAccount>::success(row.toAccount());
    co_return resultFailure(QStringLiteral("Account not found"));
}

QCoro::Task<Result<Unit>> AccountsRepository::deleteAccountFlow(QString accountId) {
    auto guest = co_await m_guest->isGuestMode();
    if (!guest) co_return Result<Unit>::failure(guest.failure());
    if (guest.value()) co_return co_await m_guest->deleteAccount(accountId);
    try {
        auto removed = co_await m_cloud->deleteAccount(accountId);
        if (!removed) {
            const QString message = messageOf(removed.failure()).value_or(QStringLiteral("Remote delete failed"));
            m_logger->logError(QStringLiteral("Remote deleteAccount failed: ") + message, kTag);
            co_return resultFailure(QStringLiteral("Failed to delete account: ") + message);
        }
        // Without a user the cache step is skipped and the delete still counts. An entry that
        // could not be removed goes at a later load, when mirror finds it absent from the cloud.
        if (const auto owner = m_currentUserId()) {
            try {
                co_await m_local->remove(*owner, accountId);
            } catch (const SecureStorageException &e) {
                m_logger->logError(QStringLiteral("Account deleted remotely but local cache entry unreachable: ") + QString::fromUtf8(e.what()), kTag);
            }
        }
        co_return resultSuccess();
    } catch (...) {
        const QString error = errorText(std::current_exception());
        m_logger->logError(QStringLiteral("Error deleting account: ") + error);
        co_return resultFailure(QStringLiteral("Failed to delete account: ") + error);
    }
}

// Bumps first, so the list in memory is dropped even when nobody is signed in. A failure to clear
// the store is only logged, and the caller still gets a success.
QCoro::Task<Result<Unit>> AccountsRepository::resetLocalSecureStorage() {
    bumpAccountsGeneration();
    const auto owner = m_currentUserId();
    if (!owner) co_return resultSuccess();
    try {
        co_await m_local->resetOwner(*owner);
    } catch (...) {
        m_logger->logError(QStringLiteral("Error resetting local secure storage: ") + errorText(std::current_exception()), kTag);
    }
    co_return resultSuccess();
}

}  // namespace brevlin
