#pragma once
// The account records: the account as screens and use cases hold it, its copy in the local
// account cache (camelCase JSON), its cloud and guest-store row (snake_case JSON) and the answer
// of the active-account lookup. All are values; every change makes a new one.
//
// JSON readers fail (a Result failure naming the key) when a required key is missing or of the
// wrong kind, or a date does not parse; the callers decide what that means.

#include "app/core/DateTime.h"
#include "app/core/Json.h"
#include "app/core/Result.h"
#include "app/records/AccountCredentials.h"

#include <optional>

namespace brevlin {

struct IptvAccount {
    QString id;
    QString name;
    AccountCredentials credentials;
    DateTime createdAt;
    std::optional<DateTime> lastUsedAt;

    IptvAccount withName(QString v) const { auto c = *this; c.name = std::move(v); return c; }
    IptvAccount withCredentials(AccountCredentials v) const { auto c = *this; c.credentials = std::move(v); return c; }
    IptvAccount withLastUsedAt(std::optional<DateTime> v) const { auto c = *this; c.lastUsedAt = v; return c; }

    // The guest store's row: as AccountRow's reader, except that an unusable "last_used_at"
    // reads as no last use instead of failing.
    static Result<IptvAccount> fromRowJson(const Json &json);

    bool operator==(const IptvAccount &) const = default;
};

// The same account: equal ids and equal account keys.
bool isSameAccount(const IptvAccount &a, const IptvAccount &b);

// Fields shared by the two stored forms, in their declared order.
struct AccountFields {
    QString id, name, username, password, url;
    DateTime createdAt;
    std::optional<DateTime> lastUsedAt;
    AccountSourceType sourceType = AccountSourceType::xtream;

    static AccountFields fromAccount(const IptvAccount &account);
    // New credentials (their key not yet computed); id, name and times copied.
    IptvAccount toAccount() const;
    bool operator==(const AccountFields &) const = default;
};

struct CachedAccount : AccountFields {
    static CachedAccount fromAccount(const IptvAccount &a) { return CachedAccount{AccountFields::fromAccount(a)}; }
    CachedAccount withLastUsedAt(std::optional<DateTime> v) const { auto c = *this; c.lastUsedAt = v; return c; }
    // "id", "name", "username", "password", "url", "sourceType", "createdAt", "lastUsedAt".
    Json toJson() const;
    bool operator==(const CachedAccount &) const = default;
};
Result<CachedAccount> cachedAccountFromJson(const Json &json);

struct AccountRow : AccountFields {
    static AccountRow fromAccount(const IptvAccount &a) { return AccountRow{AccountFields::fromAccount(a)}; }
    // "id", "name", "username", "password", "url", "source_type", "created_at", "last_used_at".
    Json toJson() const;
    static Result<AccountRow> fromJson(const Json &json);
    bool operator==(const AccountRow &) const = default;
};

struct ActiveAccount {
    std::optional<IptvAccount> account;
    static ActiveAccount none() { return {}; }
    bool operator==(const ActiveAccount &) const = default;
};

}  // namespace brevlin
