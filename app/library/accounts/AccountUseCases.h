#pragma once
// The account use cases over the repository and the source checks, and the active-account rule:
// the account used last (latest lastUsedAt; accounts never used are passed over; of equal times
// the earlier in the list wins).
#include "app/core/UseCase.h"
#include "app/library/accounts/AccountSourceChecks.h"
#include "app/library/accounts/AccountsRepository.h"
#include <optional>

namespace brevlin {

struct NewAccountParams {
    std::optional<QString> name;
    QString username;
    QString password;
    QString serverUrl;
    AccountSourceType sourceType = AccountSourceType::xtream;
};

struct EndpointCheckParams {
    QString serverUrl;
    QString username;
    QString password;
    bool requireActiveLine = false;
};

std::optional<IptvAccount> latestUsedAccount(const AccountList &accounts);

// The name an account gets when none was typed: the server URL's host, else the URL itself.
QString defaultAccountName(const QString &serverUrl);

class LoadAccounts final : public UseCase<NoParams, AccountList> {
public:
    LoadAccounts(std::shared_ptr<AccountsRepository> repo, std::shared_ptr<const AppLogger> logger)
        : UseCase(std::move(logger), QStringLiteral("LoadAccounts")), m_repo(std::move(repo)) {}

protected:
    QCoro::Task<Result<AccountList>> execute(NoParams) override { return m_repo->recentAccountsOrLoad(); }

private:
    std::shared_ptr<AccountsRepository> m_repo;
};

class LoadActiveAccount final : public UseCase<NoParams, ActiveAccount> {
public:
    LoadActiveAccount(std::shared_ptr<AccountsRepository> repo, std::shared_ptr<const AppLogger> logger)
        : UseCase(std::move(logger), QStringLiteral("LoadActiveAccount")), m_repo(std::move(repo)) {}

protected:
    QCoro::Task<Result<ActiveAccount>> execute(NoParams) override;

private:
    std::shared_ptr<AccountsRepository> m_repo;
};

// Ids are the creation time in milliseconds, moved on by one when the clock has not passed the
// last id handed out, so two accounts added within one millisecond never share an id (a guest
// save replaces the record with its id).
class AddAccount final : public UseCase<std::optional<NewAccountParams>, IptvAccount> {
public:
    AddAccount(std::shared_ptr<AccountsRepository> repo, std::shared_ptr<const AppLogger> logger,
               std::shared_ptr<Clock> clock = systemClock())
        : UseCase(std::move(logger), QStringLiteral("AddAccount")), m_repo(std::move(repo)), m_clock(std::move(clock)) {}

protected:
    QCoro::Task<Result<IptvAccount>> execute(std::optional<NewAccountParams> params) override;

private:
    std::shared_ptr<AccountsRepository> m_repo;
    std::shared_ptr<Clock> m_clock;
    int64_t m_lastId = 0;
};

class EditAccount final : public UseCase<std::optional<IptvAccount>, IptvAccount> {
public:
    EditAccount(std::shared_ptr<AccountsRepository> repo, std::shared_ptr<const AppLogger> logger)
        : UseCase(std::move(logger), QStringLiteral("EditAccount")), m_repo(std::move(repo)) {}

protected:
    QCoro::Task<Result<IptvAccount>> execute(std::optional<IptvAccount> account) override;

private:
    std::shared_ptr<AccountsRepository> m_repo;
};

class MarkAccountUsed final : public UseCase<QString, IptvAccount> {
public:
    MarkAccountUsed(std::shared_ptr<AccountsRepository> repo, std::shared_ptr<const AppLogger> logger)
        : UseCase(std::move(logger), QStringLiteral("MarkAccountUsed")), m_repo(std::move(repo)) {}

protected:
    QCoro::Task<Result<IptvAccount>> execute(QString id) override;

private:
    std::shared_ptr<AccountsRepository> m_repo;
};

class RemoveAccount final : public UseCase<QString, Unit> {
public:
    RemoveAccount(std::shared_ptr<AccountsRepository> repo, std::shared_ptr<const AppLogger> logger)
        : UseCase(std::move(logger), QStringLiteral("RemoveAccount")), m_repo(std::move(repo)) {}

protected:
    QCoro::Task<Result<Unit>> execute(QString id) override;

private:
    std::shared_ptr<AccountsRepository> m_repo;
};

class GetServerInfo final : public UseCase<std::optional<AccountCredentials>, ServerInfo> {
public:
    GetServerInfo(std::shared_ptr<AccountSourceChecks> checks, std::shared_ptr<const AppLogger> logger)
        : UseCase(std::move(logger), QStringLiteral("GetServerInfo")), m_checks(std::move(checks)) {}

protected:
    QCoro::Task<Result<ServerInfo>> execute(std::optional<AccountCredentials> credentials) override;

private:
    std::shared_ptr<AccountSourceChecks> m_checks;
};

class ResolveSourceEndpoint final : public UseCase<std::optional<EndpointCheckParams>, AccountCredentials> {
public:
    ResolveSourceEndpoint(std::shared_ptr<AccountSourceChecks> checks, std::shared_ptr<const AppLogger> logger)
        : UseCase(std::move(logger), QStringLiteral("ResolveSourceEndpoint")), m_checks(std::move(checks)) {}

protected:
    QCoro::Task<Result<AccountCredentials>> execute(std::optional<EndpointCheckParams> params) override;

private:
    std::shared_ptr<AccountSourceChecks> m_checks;
};

// The active account, cached for one owner until reset. A reset during a resolve makes that
// resolve start over, so it never stores the account read before the reset.
class SelectedAccountResolver {
public:
    static inline const QString kTag = QStringLiteral("SelectedAccountResolver");

    SelectedAccountResolver(std::shared_ptr<LoadActiveAccount> activeAccount, std::shared_ptr<const AppLogger> logger, QString label);

    QCoro::Task<std::optional<QString>> resolve();
    void reset();
    bool keyEquals(const QString &accountId) const { return m_selectedId && *m_selectedId == accountId; }
    const std::optional<IptvAccount> &selectedAccount() const { return m_selectedAccount; }
    const std::optional<QString> &selectedId() const { return m_selectedId; }

private:
    std::shared_ptr<LoadActiveAccount> m_activeAccount;
    std::shared_ptr<const AppLogger> m_logger;
    QString m_label;
    std::optional<QString> m_selectedId;
    std::optional<IptvAccount> m_selectedAccount;
    int m_generation = 0;
};

}  // namespace brevlin
