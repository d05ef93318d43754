#pragma once
// The one owner of the user's IPTV account list. A guest's list lives in the guest store; a
// signed-in user's in the cloud, mirrored into the user's encrypted account cache so the list
// still loads when the cloud cannot be reached (the cloud wins every conflict).
//
// Reuse: a cloud-path list is kept for 20 s for the user that read it. Callers that arrive while
// a load runs share it only when they ask for the same user at the same generation: after a
// sign-in, a sign-out or a change they start a load of their own, so nobody is handed the
// earlier user's list or the list from before a change. Every change moves the generation before
// and after its body. UI thread only; nothing throws.
#include "app/boxstore/storage/GuestDataService.h"
#include "app/core/Async.h"
#include "app/core/Clock.h"
#include "app/library/accounts/CloudAccountsSource.h"
#include "app/library/accounts/LocalAccountsSource.h"
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace brevlin {

using AccountList = std::vector<IptvAccount>;

// The questions the repository asks the guest store; GuestDataService answers them in the program.
class GuestAccounts {
public:
    virtual ~GuestAccounts() = default;
    virtual QCoro::Task<Result<bool>> isGuestMode() = 0;
    virtual QCoro::Task<Result<AccountList>> loadAccounts() = 0;
    virtual QCoro::Task<Result<IptvAccount>> saveAccount(IptvAccount account) = 0;
    virtual QCoro::Task<Result<IptvAccount>> selectAccount(QString id) = 0;
    virtual QCoro::Task<Result<Unit>> deleteAccount(QString id) = 0;
};

class GuestAccountsOverService final : public GuestAccounts {
public:
    explicit GuestAccountsOverService(std::shared_ptr<GuestDataService> service) : m_service(std::move(service)) {}
    QCoro::Task<Result<bool>> isGuestMode() override { return m_service->isSessionActive(); }
    QCoro::Task<Result<AccountList>> loadAccounts() override { return m_service->loadAccounts(); }
    QCoro::Task<Result<IptvAccount>> saveAccount(IptvAccount a) override { return m_service->saveAccount(std::move(a)); }
    QCoro::Task<Result<IptvAccount>> selectAccount(QString id) override { return m_service->selectAccount(std::move(id)); }
    QCoro::Task<Result<Unit>> deleteAccount(QString id) override { return m_service->deleteAccount(std::move(id)); }

private:
    std::shared_ptr<GuestDataService> m_service;
};

class AccountsRepository {
public:
    static inline const QString kTag = QStringLiteral("AccountsRepository");
    static constexpr std::chrono::seconds kReuse{20};

    AccountsRepository(std::shared_ptr<LocalAccountsSource> local, std::shared_ptr<CloudAccountsSource> cloud,
                       std::shared_ptr<GuestAccounts> guest, std::shared_ptr<const AppLogger> logger,
                       std::function<std::optional<QString>()> currentUserId, std::shared_ptr<Clock> clock = systemClock());

    QCoro::Task<Result<AccountList>> recentAccountsOrLoad();
    QCoro::Task<Result<IptvAccount>> saveAccountGuarded(IptvAccount account);
    QCoro::Task<Result<IptvAccount>> updateAccountGuarded(IptvAccount account);
    QCoro::Task<Result<IptvAccount>> updateLastUsedGuarded(QString accountId);
    QCoro::Task<Result<Unit>> deleteAccountGuarded(QString accountId);
    QCoro::Task<Result<Unit>> resetLocalSecureStorage();
    void bumpAccountsGeneration();
    int generation() const { return m_generation; }

private:
    struct Recent {
        AccountList accounts;
        int64_t atMonotonic = 0;
        QString userId;
    };
    struct Pending {
        SharedTask<Result<AccountList>> task;
        std::optional<QString> userId;
        int generation = 0;
        quint64 serial = 0;
    };

    QCoro::Task<Result<AccountList>> cachedAccountList(quint64 serial);
    QCoro::Task<Result<AccountList>> readList(std::optional<QString> userId);
    QCoro::Task<void> mirror(QString owner, const std::vector<AccountRow> &rows);
    QCoro::Task<Result<AccountList>> cacheFallback(QString owner, std::optional<QString> firstError);
    template <typename T>
    QCoro::Task<Result<T>> mutate(std::function<QCoro::Task<Result<T>>()> body);

    QCoro::Task<Result<IptvAccount>> saveAccountFlow(IptvAccount account);
    QCoro::Task<Result<IptvAccount>> updateAccountFlow(IptvAccount account);
    QCoro::Task<Result<IptvAccount>> touchAccountLastUsed(QString accountId);
    QCoro::Task<Result<IptvAccount>> accountFromCloud(QString accountId);
    QCoro::Task<Result<Unit>> deleteAccountFlow(QString accountId);

    std::shared_ptr<LocalAccountsSource> m_local;
    std::shared_ptr<CloudAccountsSource> m_cloud;
    std::shared_ptr<GuestAccounts> m_guest;
    std::shared_ptr<const AppLogger> m_logger;
    std::function<std::optional<QString>()> m_currentUserId;
    std::shared_ptr<Clock> m_clock;
    std::optional<Pending> m_pending;
    std::optional<Recent> m_recent;
    int m_generation = 0;
    quint64 m_nextSerial = 0;
};

}  // namespace brevlin
