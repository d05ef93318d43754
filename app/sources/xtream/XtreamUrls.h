#pragma once
// Addresses derived from an Xtream account: the panel origin, the API and action URLs (every
// query value form-encoded, credentials included, so "+", "&", "=", "#" and "%" in a password
// survive), the XMLTV guide URL and the client key.

#include "app/records/AccountCredentials.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <optional>
#include <utility>

namespace brevlin {

using QueryItems = QList<std::pair<QString, QString>>;

struct ServerAddress {
    QString hostBase;  // scheme "://" host
    QString port;      // explicit port, else "443" for https and "80" otherwise
    // None when the URL does not parse, has no host, or is not http or https.
    static std::optional<ServerAddress> fromServerUrl(const QString &serverUrl);
    QString origin() const { return hostBase + ':' + port; }
};

// scheme://host:port of the account's server URL; none when it does not parse.
std::optional<QString> sourceOrigin(const AccountCredentials &credentials);
// Server URL, username and password as stored, joined by "|".
QString xtreamClientKey(const AccountCredentials &credentials);

// Form encoding: letters, digits and "-", ".", "_", "~" kept, a blank as "+", every other UTF-8
// byte as %XX.
QByteArray formEncode(const QString &text);
QByteArray formQuery(const QueryItems &items);
// origin + path + "?" + the form-encoded query.
QUrl urlWithQuery(const QString &origin, const QString &path, const QueryItems &items);

// origin/xmltv.php?username=..&password=.. (the server URL's path is not used).
std::optional<QString> xmltvUrl(const AccountCredentials &credentials);

}  // namespace brevlin
