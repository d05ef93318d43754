#pragma once
// How to reach one IPTV source, and the account key derived from it.
//
// The account key names everything stored per source and login (catalogue boxes, guide
// entries, playlist cache, portal session). It is the lower-case SHA-1 hex digest of
// "<source type name>|<normalised server>|<username>", computed on first use and kept with the
// credentials; copies share the computed key. Safe to read from any thread.

#include "app/core/AccountSourceType.h"

#include <QString>
#include <memory>
#include <optional>

namespace brevlin {

// The stored source type: the value whose name equals the text exactly; xtream otherwise.
AccountSourceType parseAccountSourceType(const std::optional<QString> &name);

namespace detail {
struct AccountKeyCache;
}

struct AccountCredentials {
    QString username;   // the MAC address for stalker; empty for m3u
    QString password;   // empty for m3u and stalker
    QString serverUrl;  // as entered or as resolved, untrimmed
    AccountSourceType sourceType = AccountSourceType::xtream;

    // Computed once per credentials value (not part of equality).
    QString accountKey() const;

    AccountCredentials withServerUrl(QString url) const;

    bool operator==(const AccountCredentials &o) const {
        return username == o.username && password == o.password && serverUrl == o.serverUrl &&
               sourceType == o.sourceType;
    }

    std::shared_ptr<detail::AccountKeyCache> keyCache = makeKeyCache();

private:
    static std::shared_ptr<detail::AccountKeyCache> makeKeyCache();
};

// The server part of the account key: scheme and host lower-cased, default port and one
// trailing slash dropped, path case kept; m3u URLs are kept as typed (trimmed).
QString normalisedServerForKey(const QString &serverUrl, AccountSourceType type);
QString computeAccountKey(const AccountCredentials &credentials);

}  // namespace brevlin
