#pragma once
// The accounts a form state shows, for the saved-accounts card: one row per account in list
// order, the active one (latest use) marked.
#include "app/library/accounts/AccountUseCases.h"
#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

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
    enum Role { NameRole = Qt::UserRole + 1, SubtitleRole, ActiveRole, SourceTypeRole };
    Q_ENUM(Role)

    explicit AccountListModel(QObject *parent = nullptr) : QAbstractListModel(parent) {}

    void setAccounts(AccountList accounts);
    const AccountList &accounts() const { return m_accounts; }
    int count() const { return int(m_accounts.size()); }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : count(); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    AccountList m_accounts;
    std::optional<QString> m_activeId;
};

}  // namespace brevlin
