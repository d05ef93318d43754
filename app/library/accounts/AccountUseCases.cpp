/*
 * Checks the input of account operations, hands them to the repository or the source checks, and
 * works out which account is active. A missing parameter or empty id ends in a failure result
 * before either collaborator is called; otherwise the collaborator's result is passed on as it
 * came. SelectedAccountResolver sits above LoadActiveAccount and remembers the account it found,
 * so later calls skip the list until reset().
 */
#include "app/library/accounts/AccountUseCases.h"

#include <QUrl>

namespace brevlin {

// Times of 5, none, 9 and 9 microseconds give the third entry, because the strict comparison does
// not let the second 9 replace the first. An empty list, or one with no used account, gives
// nullopt.
std::optional<IptvAccount> latestUsedAccount(const AccountList &accounts) {
    std::optional<IptvAccount> kept;
    for (const auto &account : accounts) {
        if (!account.lastUsedAt) continue;
        if (!kept || account.lastUsedAt->microsSinceEpoch() > kept->lastUsedAt->microsSinceEpoch()) kept = account;
    }
    return kept;
}

// Text typed without a scheme parses as a path with no host, so the whole text becomes the name.
QString defaultAccountName(const QString &serverUrl) {
    const QUrl url(serverUrl, QUrl::TolerantMode);
    const QString host = url.isValid() ? url.host() : QString();
    return host.isEmpty() ? serverUrl : host;
}

// A list without a used account is still a success, holding an empty account, so callers have to
// test both levels.
QCoro::Task<Result<ActiveAccount>> LoadActiveAccount::execute(NoParams) {
    auto accounts = co_await m_repo->recentAccountsOrLoad();
    if (!accounts) co_return Result<ActiveAccount>::failure(accounts.failure());
    co_return Result<ActiveAccount>::success(ActiveAccount{latestUsedAccount(accounts.value())});
}

QCoro::Task<Result<IptvAccount>> AddAccount::execute(std::optional<NewAccountParams> params) {
    if (!params) co_return resultFailure(QStringLiteral("Account parameters are required"));
    // A name made only of spaces counts as not typed.
    const QString typed = params->name.value_or(QString()).trimmed();
    const QString name = typed.isEmpty() ? defaultAccountName(params->serverUrl) : typed;
    const DateTime now = m_clock->now();
    // With a last id of 1000 and a clock at 1000 this gives 1001; if the clock then steps back to
    // 990 it gives 1002.
    m_lastId = std::max(now.millisSinceEpoch(), m_lastId + 1);
    IptvAccount account{QString::number(m_lastId), name,
                        AccountCredentials{params->username, params->password, params->serverUrl, params->sourceType}, now,
                        std::nullopt};
    co_return co_await m_repo->saveAccountGuarded(std::move(account));
}

QCoro::Task<Result<IptvAccount>> EditAccount::execute(std::optional<IptvAccount> account) {
    if (!account || account->id.isEmpty()) co_return resultFailure(QStringLiteral("Account is required"));
    co_return co_await m_repo->updateAccountGuarded(*account);
}

QCoro::Task<Result<IptvAccount>> MarkAccountUsed::execute(QString id) {
    if (id.isEmpty()) co_return resultFailure(QStringLiteral("Account ID is required"));
    co_return co_await m_repo->updateLastUsedGuarded(id);
}

QCoro::Task<Result<Unit>> RemoveAccount::execute(QString id) {
    if (id.isEmpty()) co_return resultFailure(QStringLiteral("Account ID is required"));
    co_return co_await m_repo->deleteAccountGuarded(id);
}

QCoro::Task<Result<ServerInfo>> GetServerInfo::execute(std::optional<AccountCredentials> credentials) {
    if (!credentials) co_return resultFailure(QStringLiteral("Account info is required"));
    co_return co_await m_checks->accountServerInfo(*credentials);
}

QCoro::Task<Result<AccountCredentials>> ResolveSourceEndpoint::execute(std::optional<EndpointCheckParams> p) {
    if (!p) co_return resultFailure(QStringLiteral("error_endpoint_invalid_url"));
    co_return co_await m_checks->resolveEndpoint(p->password, p->serverUrl, p->requireActiveLine, p->username);
}

SelectedAccountResolver::SelectedAccountResolver(std::shared_ptr<LoadActiveAccount> activeAccount,
                                                 std::shared_ptr<const AppLogger> logger, QString label)
    : m_activeAccount(std::move(activeAccount)), m_logger(std::move(logger)), m_label(std::move(label)) {}

QCoro::Task<std::optional<QString>> SelectedAccountResolver::resolve() {
    for (;;) {
        // A copy: co_return of a member lvalue would move the cached id out.
        if (m_selectedId) co_return std::optional<QString>(m_selectedId);
        // Taken before the wait: if it was 3 and a reset makes it 4 meanwhile, the account found
        // is dropped and the loop reads again.
        const int generation = m_generation;
        auto active = co_await m_activeAccount->call();
        if (!active || !active.value().account) {
            m_logger->logError(QStringLiteral("No selected account available for ") + m_label, kTag);
            co_return std::nullopt;
        }
        if (generation != m_generation) continue;
        // Account and id are set with no wait between them, so the two getters agree.
        m_selectedAccount = active.value().account;
        m_selectedId = m_selectedAccount->id;
        co_return std::optional<QString>(m_selectedId);
    }
}

void SelectedAccountResolver::reset() {
    m_selectedId.reset();
    m_selectedAccount.reset();
    ++m_generation;
}

}  // namespace brevlin
