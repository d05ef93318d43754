/*
 * Derives the account key by hashing the source type, normalised server and username, and
 * remembers it in a cache shared between copies of the credentials. The first copy asked for its
 * key fills the cache along with the fields it used; a copy whose fields differ computes its own
 * key each time.
 */
#include "app/records/AccountCredentials.h"

#include <QCryptographicHash>
#include <QUrl>
#include <mutex>

namespace brevlin {

namespace detail {
// The key of the fields it was computed from; a copy whose fields were changed afterwards
// (the struct is an aggregate) recomputes instead of trusting the shared value.
struct AccountKeyCache {
    std::once_flag once;
    QString username, serverUrl;
    AccountSourceType type = AccountSourceType::xtream;
    QString key;
};
}  // namespace detail

AccountSourceType parseAccountSourceType(const std::optional<QString> &name) {
    return name ? fromNameOr<AccountSourceType>(*name, AccountSourceType::xtream) : AccountSourceType::xtream;
}

std::shared_ptr<detail::AccountKeyCache> AccountCredentials::makeKeyCache() {
    return std::make_shared<detail::AccountKeyCache>();
}

QString AccountCredentials::accountKey() const {
    if (!keyCache) return computeAccountKey(*this);
    // Concurrent first callers wait here until the cache is filled; it is only read afterwards, so
    // the comparison below needs no lock.
    std::call_once(keyCache->once, [&] {
        keyCache->username = username;
        keyCache->serverUrl = serverUrl;
        keyCache->type = sourceType;
        keyCache->key = computeAccountKey(*this);
    });
    // The password is not compared because it is not part of the key.
    if (keyCache->username != username || keyCache->serverUrl != serverUrl || keyCache->type != sourceType)
        return computeAccountKey(*this);
    return keyCache->key;
}

AccountCredentials AccountCredentials::withServerUrl(QString url) const {
    // Leaves keyCache to its default initialiser, so the new address gets its own cache.
    return AccountCredentials{username, password, std::move(url), sourceType};
}

QString normalisedServerForKey(const QString &serverUrl, AccountSourceType type) {
    const QString trimmed = serverUrl.trimmed();
    if (type == AccountSourceType::m3u) return trimmed;
    const QUrl url(trimmed, QUrl::StrictMode);
    // Text without a scheme or host cannot be taken apart, so it is lower-cased whole, path
    // included.
    if (!url.isValid() || url.host().isEmpty() || url.scheme().isEmpty()) return trimmed.toLower();
    QString path = url.path(QUrl::FullyEncoded);
    if (path.endsWith('/')) path.chop(1);
    const QString scheme = url.scheme().toLower();
    const int defaultPort = scheme == QLatin1String("http") ? 80 : scheme == QLatin1String("https") ? 443 : -1;
    const int port = url.port();
    // Port 80 is dropped for http but kept for https; other schemes keep any written port, since
    // their default is -1.
    const QString portPart = port >= 0 && port != defaultPort ? QStringLiteral(":%1").arg(port) : QString();
    // QUrl::host() gives IPv6 literals without brackets, as the key wants them.
    return scheme + QStringLiteral("://") + url.host(QUrl::FullyEncoded).toLower() + portPart + path;
}

QString computeAccountKey(const AccountCredentials &c) {
    // Stored data is found by this digest, so changing the order, separator or normalisation would
    // orphan existing entries.
    const QString text = toName(c.sourceType) + '|' + normalisedServerForKey(c.serverUrl, c.sourceType) + '|' + c.username;
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

}  // namespace brevlin
