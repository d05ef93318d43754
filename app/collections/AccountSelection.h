#pragma once
// The selected IPTV account as a collection controller sees it: resolved once and cached until
// reset. A reset during a resolve makes that resolve start again, so it never answers the account
// read before the reset. The program's selection is the accounts layer's SelectedAccountResolver;
// tests put a scripted one in its place.

#include "app/library/accounts/AccountUseCases.h"

#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

namespace brevlin {

class AccountSelection {
public:
    virtual ~AccountSelection() = default;
    // The selected account's id; none (logged by the resolver) when no account can be selected.
    virtual QCoro::Task<std::optional<QString>> resolve() = 0;
    virtual void reset() = 0;
    // Whether the cached id is still `accountId`.
    virtual bool isStill(const QString &accountId) const = 0;
    // The cached account with its credentials; none before a resolve or after a reset.
    virtual std::optional<IptvAccount> account() const = 0;
};

class ResolverAccountSelection final : public AccountSelection {
public:
    ResolverAccountSelection(std::shared_ptr<LoadActiveAccount> activeAccount, std::shared_ptr<const AppLogger> logger,
                             QString label)
        : m_resolver(std::move(activeAccount), std::move(logger), std::move(label)) {}

    QCoro::Task<std::optional<QString>> resolve() override { return m_resolver.resolve(); }
    void reset() override { m_resolver.reset(); }
    bool isStill(const QString &accountId) const override { return m_resolver.keyEquals(accountId); }
    std::optional<IptvAccount> account() const override { return m_resolver.selectedAccount(); }

private:
    SelectedAccountResolver m_resolver;
};

}  // namespace brevlin
