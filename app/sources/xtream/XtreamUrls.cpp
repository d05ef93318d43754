/*
 * Turns an account's stored server URL into a normalised origin and builds query URLs on it.
 * Parsing in ServerAddress comes first, and a URL it rejects leaves sourceOrigin and xmltvUrl with
 * no value. Query items pass through formEncode and formQuery before urlWithQuery joins them to
 * the origin and path as already encoded bytes.
 */
#include "app/sources/xtream/XtreamUrls.h"

namespace brevlin {

std::optional<ServerAddress> ServerAddress::fromServerUrl(const QString &serverUrl) {
    const QUrl url(serverUrl.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    QString host = url.host(QUrl::FullyEncoded);
    if (host.contains(':')) host = '[' + host + ']';  // an IPv6 literal
    const int port = url.port();
    return ServerAddress{scheme + QStringLiteral("://") + host,
                         port >= 0 ? QString::number(port) : scheme == QLatin1String("https") ? QStringLiteral("443") : QStringLiteral("80")};
}

std::optional<QString> sourceOrigin(const AccountCredentials &c) {
    auto address = ServerAddress::fromServerUrl(c.serverUrl);
    return address ? std::optional(address->origin()) : std::nullopt;
}

// The server URL is not normalised here, so a trailing slash alone makes a different key.
QString xtreamClientKey(const AccountCredentials &c) { return c.serverUrl + '|' + c.username + '|' + c.password; }

QByteArray formEncode(const QString &text) {
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() * 3);
    for (const char ch : utf8) {
        // Where char is signed, bytes from 0x80 up would be negative and index outside hex; "é"
        // (C3 A9) becomes "%C3%A9".
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~') {
            out += char(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

QByteArray formQuery(const QueryItems &items) {
    QByteArray out;
    for (const auto &[k, v] : items) {
        // Each item adds at least "=", so out is empty only before the first.
        if (!out.isEmpty()) out += '&';
        out += formEncode(k) + '=' + formEncode(v);
    }
    return out;
}

QUrl urlWithQuery(const QString &origin, const QString &path, const QueryItems &items) {
    // The path is not escaped here, so callers pass it encoded, with its leading slash.
    return QUrl::fromEncoded(origin.toUtf8() + path.toUtf8() + '?' + formQuery(items), QUrl::StrictMode);
}

std::optional<QString> xmltvUrl(const AccountCredentials &c) {
    auto origin = sourceOrigin(c);
    if (!origin) return std::nullopt;
    return QString::fromUtf8(urlWithQuery(*origin, QStringLiteral("/xmltv.php"),
                                          {{QStringLiteral("username"), c.username}, {QStringLiteral("password"), c.password}})
                                 .toEncoded());
}

}  // namespace brevlin
