#include "app/sources/stalker/PortalAddress.h"

#include <QMap>
#include <QRegularExpression>
#include <QUrl>
#include <cstring>

namespace brevlin {

namespace {

std::optional<QUrl> parseAddress(const QString &address) {
    QString text = address;
    if (!text.contains(QLatin1String("://"))) text.prepend(QLatin1String("http://"));
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https") return std::nullopt;
    return url;
}

}  // namespace

bool isPortalUrl(const QString &address) {
    const auto url = parseAddress(address.trimmed().toLower());
    if (!url) return false;
    const QString path = url->path();
    return path.contains(u"/c/") || path.endsWith(u"/c") || path.contains(u"stalker_portal") ||
           path.endsWith(u"portal.php") || path.endsWith(u"load.php");
}

bool isMacAddress(const QString &text) {
    static const QRegularExpression re(QStringLiteral("^([0-9A-Fa-f]{2}:){5}[0-9A-Fa-f]{2}$"));
    return re.match(text.trimmed()).hasMatch();
}

QList<QString> portalEndpointCandidates(const QString &portal) {
    const QString address = portal.trimmed();
    if (address.isEmpty() || address.contains(QRegularExpression(QStringLiteral("\\s")))) return {};
    const auto url = parseAddress(address);
    if (!url || url->host().isEmpty()) return {};
    const QString host = url->host();
    if (!host.contains(u'.') && host.toLower() != u"localhost") return {};

    QString origin = url->scheme().toLower() + QStringLiteral("://") + host;
    if (url->port() >= 0) origin += u':' + QString::number(url->port());

    QString path = url->path();
    for (const char *ending : {"stalker_portal/server/load.php", "server/load.php", "load.php", "portal.php"}) {
        if (path.endsWith(QLatin1String(ending))) {
            path.chop(qsizetype(strlen(ending)));
            break;
        }
    }
    while (path.endsWith(u'/')) path.chop(1);

    QList<QString> bases;
    if (!path.isEmpty()) bases.append(origin + path);
    bases.append({origin, origin + QStringLiteral("/c"), origin + QStringLiteral("/stalker_portal")});
    QList<QString> candidates;
    for (const QString &base : bases)
        for (const char *end : {"/portal.php", "/server/load.php", "/stalker_portal/server/load.php"}) {
            const QString candidate = base + QLatin1String(end);
            if (!candidates.contains(candidate)) candidates.append(candidate);
        }
    return candidates;
}

bool isUsableToken(const QString &token) {
    if (token.isEmpty()) return false;
    for (QChar c : token)
        if (c.unicode() < 0x21 || c.unicode() > 0x7e) return false;
    return true;
}

std::optional<PortalHeaders> portalHeaders(const QString &mac, const std::optional<QString> &token) {
    if (!isMacAddress(mac)) return std::nullopt;
    if (token && !isUsableToken(*token)) return std::nullopt;
    PortalHeaders headers{
        {"User-Agent", kMagUserAgent},
        {"Accept", "application/json,application/javascript,text/javascript,*/*"},
        // Portals read the cookie's value as the MAC itself, so it goes as written; a checked MAC
        // holds nothing a cookie would need escaped.
        {"Cookie", "mac=" + mac.trimmed().toLatin1() + "; stb_lang=en; timezone=Europe/Istanbul"},
    };
    if (token) headers.append({"Authorization", "Bearer " + token->toLatin1()});
    return headers;
}

QMap<QString, QString> magUserAgentHeaders() { return {{QStringLiteral("User-Agent"), QString::fromLatin1(kMagUserAgent)}}; }

}  // namespace brevlin
