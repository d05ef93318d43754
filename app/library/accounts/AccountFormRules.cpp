/*
 * Turns the typed form into an account input or the key of the first rule it breaks.
 * collectFormInput picks one of three readers from the edited account and the input mode: the
 * edited playlist, the single URL field or the separate fields. The single URL field is tried as a
 * portal, then as an Xtream link, then as a plain playlist, so the order of those tests decides
 * the source type. Passing says only that the texts are well formed, as no server is asked here.
 */
#include "app/library/accounts/AccountFormRules.h"

#include "app/sources/stalker/PortalAddress.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace brevlin {

namespace {

std::optional<QString> nameOrNone(const QString &name) {
    const QString t = name.trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

QUrl strictUrl(const QString &text) { return QUrl(text, QUrl::StrictMode); }

QString withScheme(const QString &text) { return text.contains(QLatin1String("://")) ? text : QStringLiteral("http://") + text; }

bool isPortalLogin(const QString &username, const QString &password, const QString &serverUrl) {
    return password.isEmpty() && isMacAddress(username) && isPortalUrl(serverUrl);
}

}  // namespace

bool isServerUrlValid(const QString &text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return false;
    const QUrl url = strictUrl(withScheme(t));
    return url.isValid() && !url.host().isEmpty() && url.host().contains(QLatin1Char('.'));
}

// Unlike isServerUrlValid this adds no scheme, so http or https must be typed, but a host without
// a dot passes.
bool isWebUrl(const QString &text) {
    const QUrl url = strictUrl(text.trimmed());
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

std::optional<XtreamLinkParts> parseXtreamLink(const QString &text) {
    const QString t = text.trimmed();
    if (t.isEmpty() || !isWebUrl(t)) return std::nullopt;
    const QUrl url = strictUrl(t);
    const QUrlQuery query(url);
    const QString username = query.queryItemValue(QStringLiteral("username"), QUrl::FullyDecoded).trimmed();
    const QString password = query.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded).trimmed();
    if (username.isEmpty() || password.isEmpty()) return std::nullopt;
    const QString path = url.path().toLower();
    // Login values alone do not make an Xtream link: "/get.php" with both values is one,
    // "/list.m3u" with both stays a playlist.
    if (!(path.isEmpty() || path == QLatin1String("/") || path.endsWith(QLatin1String(".php")))) return std::nullopt;
    QString server = url.scheme().toLower() + QStringLiteral("://") + url.host();
    if (url.port() != -1) server += QLatin1Char(':') + QString::number(url.port());
    return XtreamLinkParts{server, username, password};
}

FormOutcome parsePlaylistModeInput(const QString &rawUrl, const QString &rawName, bool portalsEnabled) {
    const QString url = rawUrl.trimmed();
    if (url.isEmpty()) return FormOutcome::error(QStringLiteral("validation_m3u_url_required"));
    const auto name = nameOrNone(rawName);
    if (portalsEnabled) {
        static const QRegularExpression mac(QStringLiteral("([0-9A-Fa-f]{2}:){5}[0-9A-Fa-f]{2}"));
        static const QRegularExpression edges(QStringLiteral("^[\\s,;|]+|[\\s,;|]+$"));
        const auto match = mac.match(url);
        if (match.hasMatch()) {
            QString rest = QString(url).remove(match.captured(0)).trimmed();
            rest = rest.remove(edges).trimmed();
            rest = withScheme(rest);
            const QUrl portal = strictUrl(rest);
            if (portal.isValid() && !portal.host().isEmpty())
                return FormOutcome::of({name, match.captured(0).toUpper(), QString(), rest, AccountSourceType::stalker});
        }
    }
    // Has to run before the playlist tests, because an Xtream link is a web URL too and would
    // otherwise be taken as m3u.
    if (const auto parts = parseXtreamLink(url))
        return FormOutcome::of({name, parts->username, parts->password, parts->serverUrl, AccountSourceType::xtream});
    if (!isWebUrl(url)) return FormOutcome::error(QStringLiteral("validation_m3u_url_invalid"));
    const QString path = strictUrl(url).path().toLower();
    if (path.endsWith(QLatin1String(".xml")) || path.endsWith(QLatin1String(".xml.gz")))
        return FormOutcome::error(QStringLiteral("validation_m3u_is_epg_url"));
    return FormOutcome::of({name, QString(), QString(), url, AccountSourceType::m3u});
}

// An edited playlist stays a playlist: no portal or Xtream test runs here, so a link with login
// values keeps the m3u type.
FormOutcome parseEditedPlaylistInput(const QString &rawUrl, const QString &rawName) {
    const QString url = rawUrl.trimmed();
    if (!isWebUrl(url)) return FormOutcome::error(QStringLiteral("validation_m3u_url_invalid"));
    return FormOutcome::of({nameOrNone(rawName), QString(), QString(), url, AccountSourceType::m3u});
}

FormOutcome validateManualFields(const FormFields &f) {
    const QString username = f.username.trimmed(), password = f.password.trimmed(), server = f.serverUrl.trimmed();
    if (username.isEmpty()) return FormOutcome::error(QStringLiteral("validation_username_required"));
    // Decided before the password test, since a portal login is the one case where an empty
    // password is accepted. A MAC with a URL that isPortalUrl refuses still ends in the password
    // error.
    const bool portal = f.portalsEnabled && isPortalLogin(username, password, server);
    if (password.isEmpty() && !portal) return FormOutcome::error(QStringLiteral("validation_password_required"));
    if (server.isEmpty()) return FormOutcome::error(QStringLiteral("validation_server_url_required"));
    if (!isServerUrlValid(server)) return FormOutcome::error(QStringLiteral("validation_server_url_invalid"));
    if (portal) return FormOutcome::of({nameOrNone(f.name), username.toUpper(), QString(), server, AccountSourceType::stalker});
    return FormOutcome::of({nameOrNone(f.name), username, password, server, AccountSourceType::xtream});
}

FormOutcome collectFormInput(const FormFields &f) {
    // A playlist under edit has its URL in serverUrl, not playlistUrl. Other edited accounts use
    // the separate fields whatever the mode says.
    if (f.editing && f.editing->credentials.sourceType == AccountSourceType::m3u)
        return parseEditedPlaylistInput(f.serverUrl, f.name);
    if (!f.editing && f.mode == AccountInputMode::m3u) return parsePlaylistModeInput(f.playlistUrl, f.name, f.portalsEnabled);
    return validateManualFields(f);
}

QString endpointErrorMessageKey(const std::optional<QString> &message) {
    for (const char *key : {"error_endpoint_auth_failed", "error_endpoint_unreachable", "error_endpoint_inactive",
                            "validation_server_url_invalid"})
        if (message && *message == QLatin1String(key)) return QString::fromLatin1(key);
    return QStringLiteral("message_account_save_failed");
}

std::optional<IptvAccount> findAccountByLogin(const AccountList &accounts, const QString &serverUrl, const QString &username) {
    for (const auto &a : accounts)
        if (a.credentials.username == username && a.credentials.serverUrl == serverUrl) return a;
    return std::nullopt;
}

std::optional<IptvAccount> findAccountById(const AccountList &accounts, const QString &id) {
    for (const auto &a : accounts)
        if (a.id == id) return a;
    return std::nullopt;
}

std::optional<QString> activeAccountId(const AccountList &accounts) {
    const auto active = latestUsedAccount(accounts);
    return active ? std::optional<QString>(active->id) : std::nullopt;
}

}  // namespace brevlin
