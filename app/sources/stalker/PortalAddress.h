#pragma once
// Portal addresses, MAC addresses and the request headers of a MAG200 set-top box.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

namespace brevlin {

using PortalHeaders = QList<std::pair<QByteArray, QByteArray>>;

inline const QByteArray kMagUserAgent =
    "Mozilla/5.0 (QtEmbedded; U; Linux; C) AppleWebKit/533.3 (KHTML, like Gecko) MAG200 stbapp ver: 2 rev: 250 Safari/533.3";

// An http or https address whose path looks like a portal ("/c/", "/c", "stalker_portal",
// "portal.php", "load.php"); "http://" is assumed without a scheme.
bool isPortalUrl(const QString &address);
// Six pairs of hex digits joined by colons, either case, after trimming.
bool isMacAddress(const QString &text);

// The "portal.php" and "load.php" addresses to try for a portal, in order, at most twelve.
// Empty for an address with a blank, without a host, with a dotless host other than localhost,
// or with a scheme other than http and https.
QList<QString> portalEndpointCandidates(const QString &portal);

// The box's headers, the checked MAC in the cookie as written, and the bearer token when given.
// None when the MAC is not a MAC address or the token holds anything but visible ASCII, so
// neither can carry a line break or a second cookie into the request.
std::optional<PortalHeaders> portalHeaders(const QString &mac, const std::optional<QString> &token);
bool isUsableToken(const QString &token);
// Only the box's User-Agent, sent by the player with portal streams.
QMap<QString, QString> magUserAgentHeaders();

}  // namespace brevlin
