#include "app/library/accounts/AccountListModel.h"

#include "app/library/accounts/AccountFormRules.h"

#include <QUrl>

namespace brevlin {

QString accountServerLabel(const QString &serverUrl) {
    const QUrl url(serverUrl.trimmed());
    if (!url.isValid() || url.host().isEmpty()) return serverUrl;
    return url.port() == -1 ? url.host() : url.host() + QLatin1Char(':') + QString::number(url.port());
}

void AccountListModel::setAccounts(AccountList accounts) {
    if (accounts == m_accounts) return;
    beginResetModel();
    m_accounts = std::move(accounts);
    m_activeId = activeAccountId(m_accounts);
    endResetModel();
    emit countChanged();
}

QVariant AccountListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= count()) return {};
    const IptvAccount &a = m_accounts[size_t(index.row())];
    switch (role) {
    case NameRole: return a.name;
    case SubtitleRole: {
        const QString server = accountServerLabel(a.credentials.serverUrl);
        return a.credentials.username.isEmpty() ? server : a.credentials.username + QStringLiteral(" · ") + server;
    }
    case ActiveRole: return m_activeId && *m_activeId == a.id;
    case SourceTypeRole: return toName(a.credentials.sourceType);
    default: return {};
    }
}

QHash<int, QByteArray> AccountListModel::roleNames() const {
    return {{NameRole, "name"}, {SubtitleRole, "subtitle"}, {ActiveRole, "active"}, {SourceTypeRole, "sourceType"}};
}

}  // namespace brevlin
