#pragma once
// The accounts a form state shows, for the saved-accounts card: one row per account in list
// order, the active one (latest use) marked, and for Xtream accounts the info lines of the line
// information held under the account's key (rebuilt, with now read once, whenever the accounts
// or the line information change).
#include "app/library/accounts/AccountInfoLines.h"
#include "app/library/accounts/AccountUseCases.h"
#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <map>

namespace brevlin {

// The server part of a tile's subtitle: the URL's host with ":" and the port when it names one,
// else the whole URL.
QString accountServerLabel(const QString &serverUrl);

class AccountListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Held by the account page's controller")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        SubtitleRole,
        ActiveRole,
        SourceTypeRole,
        InfoLinesRole,
        InitialRole,
        UsernameRole,
        ServerUrlRole
    };
    Q_ENUM(Role)

    using DateFormatter = std::function<QString(const DateTime &)>;
    explicit AccountListModel(std::function<DateTime()> now = &DateTime::now, DateFormatter formatDate = {},
                              QObject *parent = nullptr);

    void setAccounts(AccountList accounts);
    void setLineInfo(std::map<QString, ServerInfo> byKey);
    // Writes the info lines again (their dates in the language of now) and tells the rows that changed.
    void refreshLines();
    const AccountList &accounts() const { return m_accounts; }
    int count() const { return int(m_accounts.size()); }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : count(); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    void rebuildLines();

    std::function<DateTime()> m_now;
    DateFormatter m_formatDate;
    AccountList m_accounts;
    std::map<QString, ServerInfo> m_lineInfo;
    std::vector<QVariantList> m_lines;
    std::optional<QString> m_activeId;
};

}  // namespace brevlin
