/*
 * Finds the backend's address and key and builds the URLs that requests go to. The sources are
 * tried in order and the first one present supplies both values. Loading rejects nothing itself:
 * bad input yields an invalid or empty URL, which isAcceptableBaseUrl() later turns down.
 */
#include "platform/backend/BackendSettings.h"

#include <QFile>
#include <QHostAddress>
#include <QSettings>
#include <QStandardPaths>

namespace brevlin {

namespace {

bool isLoopback(const QString &host) {
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// Stripping the trailing slashes lets endpoint() append a path that starts with one: "/api/" plus
// "/rest/v1" becomes "/api/rest/v1".
QString trimmedBase(const QUrl &url) {
    QString path = url.path(QUrl::FullyEncoded);
    while (path.endsWith('/')) path.chop(1);
    return path;
}

}  // namespace

bool BackendSettings::isAcceptableBaseUrl(const QUrl &url) {
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery()) return false;
    const QString scheme = url.scheme().toLower();
    return scheme == "https" || (scheme == "http" && isLoopback(url.host()));
}

QUrl BackendSettings::endpoint(const QString &path) const {
    QUrl u = baseUrl;
    // Both parts are already percent-encoded; TolerantMode keeps "%20" as it is, where DecodedMode
    // would turn it into "%2520".
    u.setPath(trimmedBase(baseUrl) + path, QUrl::TolerantMode);
    return u;
}

QUrl BackendSettings::realtimeUrl() const {
    QUrl u = endpoint(QStringLiteral("/realtime/v1/websocket"));
    u.setScheme(baseUrl.scheme().toLower() == "https" ? QStringLiteral("wss") : QStringLiteral("ws"));
    return u;
}

BackendSettings BackendSettings::fromFile(const QString &path) {
    BackendSettings s;
    if (path.isEmpty() || !QFile::exists(path)) return s;
    QSettings ini(path, QSettings::IniFormat);
    s.baseUrl = QUrl(ini.value(QStringLiteral("backend/url")).toString().trimmed(), QUrl::StrictMode);
    s.anonKey = ini.value(QStringLiteral("backend/anon_key")).toString().trimmed();
    return s;
}

QString BackendSettings::defaultSettingsPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Brevlin/backend.ini");
}

BackendSettings BackendSettings::fromEnvironment() {
    const QString url = qEnvironmentVariable("BREVLIN_BACKEND_URL").trimmed();
    const QString key = qEnvironmentVariable("BREVLIN_BACKEND_ANON_KEY").trimmed();
    // One variable alone is enough to skip the file, so an address and a key from different
    // sources are never mixed.
    if (!url.isEmpty() || !key.isEmpty()) return BackendSettings{QUrl(url, QUrl::StrictMode), key};
    const QString file = qEnvironmentVariable("BREVLIN_BACKEND_SETTINGS");
    return fromFile(file.isEmpty() ? defaultSettingsPath() : file);
}

}  // namespace brevlin
