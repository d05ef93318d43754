#pragma once
// The state holder behind the account pages: it loads the account list, saves a new account or
// an edited one in a fixed order of checks (a playlist must download and hold channels, an
// Xtream login must be accepted by a panel that answers and, for a new account, be active, a
// portal must answer a handshake), reloads the list and verifies the saved account once more;
// it deletes an account and makes one the active account.
//
// States carry message keys with their arguments; the page translates them when it shows them.
// After close() no state is emitted. UI thread only.
#include "app/core/Json.h"
#include "app/library/accounts/AccountFormRules.h"
#include "app/library/accounts/AccountUseCases.h"
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <set>

namespace brevlin {

struct AccountFormState {
    enum class Kind { initial, loading, ready, saved, failed };
    Kind kind = Kind::initial;
    AccountList accounts;
    bool busy = false;                  // ready only
    std::optional<IptvAccount> editing;  // ready and failed
    QString messageKey;                 // saved and failed
    QVariantMap messageArgs;

    bool isBusy() const { return kind == Kind::loading || (kind == Kind::ready && busy); }
    static AccountFormState ready(AccountList a, bool busy, std::optional<IptvAccount> e) {
        return {Kind::ready, std::move(a), busy, std::move(e), {}, {}};
    }
    static AccountFormState saved(AccountList a, QString key, QVariantMap args = {}) {
        return {Kind::saved, std::move(a), false, std::nullopt, std::move(key), std::move(args)};
    }
    static AccountFormState failed(QString key, AccountList a, std::optional<IptvAccount> e) {
        return {Kind::failed, std::move(a), false, std::move(e), std::move(key), {}};
    }
    bool operator==(const AccountFormState &) const = default;
};

struct AccountFormServices {
    std::shared_ptr<LoadAccounts> loadAccounts;
    std::shared_ptr<AddAccount> addAccount;
    std::shared_ptr<RemoveAccount> removeAccount;
    std::shared_ptr<MarkAccountUsed> markAccountUsed;
    std::shared_ptr<EditAccount> editAccount;
    std::function<QCoro::Task<void>(AccountCredentials)> clearAccountCache;
    std::shared_ptr<GetServerInfo> getServerInfo;
    std::shared_ptr<ResolveSourceEndpoint> resolveSourceEndpoint;
    std::shared_ptr<const AppLogger> logger;
    std::function<void(QString event, Json parameters)> analytics;
    std::function<void(QString sourceType)> recordSourceKind;
};

class AccountFormController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made with its account page")

public:
    explicit AccountFormController(AccountFormServices services, QObject *parent = nullptr);

    const AccountFormState &state() const { return m_state; }
    void emitState(AccountFormState state);
    void close() { m_closed = true; }
    bool isClosed() const { return m_closed; }

    QCoro::Task<void> loadAccountList();
    QCoro::Task<void> save(AccountFormInput input);
    QCoro::Task<void> update(QString accountId, AccountFormInput input);
    QCoro::Task<bool> verifyAccount(IptvAccount account);
    QCoro::Task<void> deleteAccountById(QString accountId);
    QCoro::Task<bool> selectAccount(IptvAccount account);
    const std::set<QString> &editedIds() const { return m_editedIds; }

signals:
    void stateChanged();

private:
    struct Resolution {
        std::optional<qint64> channelCount;
        AccountCredentials credentials;
    };
    QCoro::Task<std::optional<Resolution>> resolveCredentials(AccountList accounts, std::optional<IptvAccount> editing,
                                                              AccountFormInput input, bool requireActiveLine);
    QCoro::Task<void> reloadAndVerify(QString key, QString countKey, std::optional<qint64> count, QString serverUrl,
                                      QString username, std::optional<IptvAccount> fallback);
    QCoro::Task<void> clearCache(AccountCredentials credentials);
    void logError(const QString &text) const { m_services.logger->logError(text); }

    AccountFormServices m_services;
    AccountFormState m_state;
    std::set<QString> m_editedIds;
    bool m_closed = false;
};

}  // namespace brevlin
