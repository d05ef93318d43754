/*
 * Presents the account list to QML and keeps one list of ready-made info lines per row beside it.
 * New accounts reset the whole model, while new line information or a new language only rewrites
 * the lines and reports the rows that differ. m_accounts, m_lines and m_activeId must stay in
 * step, because data() indexes the lines by account row.
 */
#include "app/library/accounts/AccountListModel.h"

#include "app/library/accounts/AccountFormRules.h"

#include <QLocale>
#include <QUrl>

namespace brevlin {

// A text without a scheme, such as "panel.example:8080", has no host for QUrl and is shown whole.
QString accountServerLabel(const QString &serverUrl) {
    const QUrl url(serverUrl.trimmed());
    if (!url.isValid() || url.host().isEmpty()) return serverUrl;
    return url.port() == -1 ? url.host() : url.host() + QLatin1Char(':') + QString::number(url.port());
}

AccountListModel::AccountListModel(std::function<DateTime()> now, DateFormatter formatDate, QObject *parent)
    : QAbstractListModel(parent), m_now(std::move(now)), m_formatDate(std::move(formatDate)) {
    // The locale is read at each call, not captured, so refreshLines writes the dates in a newly
    // set default language.
    if (!m_formatDate)
        m_formatDate = [](const DateTime &t) { return formatDateSkeleton(t, QStringLiteral("yMMMd"), QLocale().name()); };
}

void AccountListModel::setAccounts(AccountList accounts) {
    // An equal list is dropped before the reset, which would make views rebuild their rows for
    // nothing.
    if (accounts == m_accounts) return;
    beginResetModel();
    m_accounts = std::move(accounts);
    // The active id and the lines are renewed inside the reset, so no view reads old lines against
    // new accounts.
    m_activeId = activeAccountId(m_accounts);
    rebuildLines();
    endResetModel();
    emit countChanged();
}

void AccountListModel::setLineInfo(std::map<QString, ServerInfo> byKey) {
    if (byKey == m_lineInfo) return;
    m_lineInfo = std::move(byKey);
    refreshLines();
}

void AccountListModel::refreshLines() {
    // Accounts do not change here, so the old and new lists have the same length and can be
    // compared row by row.
    const auto before = m_lines;
    rebuildLines();
    for (int row = 0; row < count(); ++row)
        if (m_lines[size_t(row)] != before[size_t(row)]) emit dataChanged(index(row), index(row), {InfoLinesRole});
}

void AccountListModel::rebuildLines() {
    const DateTime now = m_now();
    // Every row gets an entry, empty for accounts that are not Xtream or have no information yet,
    // so data() can index without a test.
    m_lines.assign(m_accounts.size(), {});
    for (size_t row = 0; row < m_accounts.size(); ++row) {
        const AccountCredentials &c = m_accounts[row].credentials;
        if (c.sourceType != AccountSourceType::xtream) continue;
        const auto info = m_lineInfo.find(c.accountKey());
        if (info == m_lineInfo.end()) continue;
        for (const AccountInfoLine &line : accountInfoLines(info->second, now, m_formatDate))
            m_lines[row].push_back(QVariantMap{{QStringLiteral("key"), line.key},
                                               {QStringLiteral("args"), line.args},
                                               {QStringLiteral("error"), line.error}});
    }
}

QVariant AccountListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= count()) return {};
    const IptvAccount &a = m_accounts[size_t(index.row())];
    switch (role) {
    case NameRole: return a.name;
    case SubtitleRole: {
        const QString server = accountServerLabel(a.credentials.serverUrl);
        // Without a username, as for a playlist, the subtitle is the server alone.
        return a.credentials.username.isEmpty() ? server : a.credentials.username + QStringLiteral(" · ") + server;
    }
    case ActiveRole: return m_activeId && *m_activeId == a.id;
    case SourceTypeRole: return toName(a.credentials.sourceType);
    case InfoLinesRole: return m_lines[size_t(index.row())];
    // The narrow tile's avatar: the name's first character, "A" for an empty name.
    case InitialRole: return a.name.isEmpty() ? QStringLiteral("A") : a.name.left(1).toUpper();
    case UsernameRole: return a.credentials.username;
    case ServerUrlRole: return a.credentials.serverUrl;
    default: return {};
    }
}

QHash<int, QByteArray> AccountListModel::roleNames() const {
    // QML delegates bind to these names, so a renamed role has to be renamed there too.
    return {{NameRole, "name"}, {SubtitleRole, "subtitle"}, {ActiveRole, "active"}, {SourceTypeRole, "sourceType"}, {InfoLinesRole, "infoLines"},
            {InitialRole, "initial"}, {UsernameRole, "username"}, {ServerUrlRole, "serverUrl"}};
}

}  // namespace brevlin
