/*
 * Turns accounts into JSON and back, for the local cache and for the cloud and guest-store rows.
 * AccountFields is the flat middle form: an account is flattened into it before writing, and
 * reading yields it before an account is rebuilt. One writer and one reader serve both stored
 * forms, told apart by a small table of key names. A failed read returns the failure and no partly
 * filled record.
 */
#include "app/records/IptvAccount.h"

namespace brevlin {

namespace {

// Only these keys differ between the two forms; the one-word keys are spelled the same in both.
struct Keys {
    const char *sourceType, *createdAt, *lastUsedAt;
};
constexpr Keys kCamel{"sourceType", "createdAt", "lastUsedAt"};
constexpr Keys kSnake{"source_type", "created_at", "last_used_at"};

// An absent time is written as an explicit null, which the reader takes back as absent.
Json timeJson(const std::optional<DateTime> &t) { return t ? Json(toStd(t->toIso())) : Json(nullptr); }

Json fieldsToJson(const AccountFields &f, const Keys &k) {
    Json j = Json::object();
    j["id"] = toStd(f.id);
    j["name"] = toStd(f.name);
    j["username"] = toStd(f.username);
    j["password"] = toStd(f.password);
    j["url"] = toStd(f.url);
    j[k.sourceType] = toStd(toName(f.sourceType));
    j[k.createdAt] = toStd(f.createdAt.toIso());
    j[k.lastUsedAt] = timeJson(f.lastUsedAt);
    return j;
}

// Decides a last-use value that is present but not a readable date: strict fails the record,
// lenient reads it as absent. Missing or null is absent under both.
enum class LastUse { strict, lenient };

Result<AccountFields> fieldsFromJson(const Json &j, const Keys &k, LastUse lastUse) {
    if (!j.is_object()) return resultFailure(QStringLiteral("Account record is not an object"));
    AccountFields f;
    // The pointers lead into f, so the loop fills the record directly. It stops at the first bad
    // key in this order: a record lacking "name" and "url" fails naming "name". An empty text
    // passes.
    const std::pair<const char *, QString *> texts[] = {
        {"id", &f.id}, {"name", &f.name}, {"username", &f.username}, {"password", &f.password}, {"url", &f.url}};
    for (auto [key, out] : texts) {
        auto it = j.find(key);
        if (it == j.end() || !it->is_string())
            return resultFailure(QStringLiteral("Account field \"%1\" is not a text").arg(QLatin1String(key)));
        *out = fromStd(it->get<std::string>());
    }
    // Missing or null leaves the declared default, xtream; any other value that is not a text
    // fails.
    if (auto it = j.find(k.sourceType); it != j.end() && !it->is_null()) {
        if (!it->is_string())
            return resultFailure(QStringLiteral("Account field \"%1\" is not a text").arg(QLatin1String(k.sourceType)));
        f.sourceType = parseAccountSourceType(fromStd(it->get<std::string>()));
    }
    auto created = j.find(k.createdAt);
    if (created == j.end() || !created->is_string())
        return resultFailure(QStringLiteral("Account field \"%1\" is not a text").arg(QLatin1String(k.createdAt)));
    auto createdAt = DateTime::parseIso(fromStd(created->get<std::string>()));
    if (!createdAt)
        return resultFailure(QStringLiteral("Account field \"%1\" is not a date").arg(QLatin1String(k.createdAt)));
    f.createdAt = *createdAt;
    if (auto it = j.find(k.lastUsedAt); it != j.end() && !it->is_null()) {
        std::optional<DateTime> t;
        if (it->is_string()) t = DateTime::parseIso(fromStd(it->get<std::string>()));
        if (!t && lastUse == LastUse::strict)
            return resultFailure(QStringLiteral("Account field \"%1\" is not a date").arg(QLatin1String(k.lastUsedAt)));
        f.lastUsedAt = t;
    }
    return resultSuccess(std::move(f));
}

}  // namespace

// Name and times are left out, so a renamed account still matches.
bool isSameAccount(const IptvAccount &a, const IptvAccount &b) {
    return a.id == b.id && a.credentials.accountKey() == b.credentials.accountKey();
}

AccountFields AccountFields::fromAccount(const IptvAccount &a) {
    // Filled by position: the order must follow the declaration of AccountFields, and a swap among
    // the five neighbouring texts would still compile.
    return AccountFields{a.id, a.name, a.credentials.username, a.credentials.password, a.credentials.serverUrl,
                         a.createdAt, a.lastUsedAt, a.credentials.sourceType};
}

IptvAccount AccountFields::toAccount() const {
    return IptvAccount{id, name, AccountCredentials{username, password, url, sourceType}, createdAt, lastUsedAt};
}

Json CachedAccount::toJson() const { return fieldsToJson(*this, kCamel); }

Result<CachedAccount> cachedAccountFromJson(const Json &json) {
    auto f = fieldsFromJson(json, kCamel, LastUse::strict);
    if (!f) return resultFailure(f.failure());
    return resultSuccess(CachedAccount{std::move(f).value()});
}

Json AccountRow::toJson() const { return fieldsToJson(*this, kSnake); }

Result<AccountRow> AccountRow::fromJson(const Json &json) {
    auto f = fieldsFromJson(json, kSnake, LastUse::strict);
    if (!f) return resultFailure(f.failure());
    return resultSuccess(AccountRow{std::move(f).value()});
}

Result<IptvAccount> IptvAccount::fromRowJson(const Json &json) {
    auto f = fieldsFromJson(json, kSnake, LastUse::lenient);
    if (!f) return resultFailure(f.failure());
    return resultSuccess(f.value().toAccount());
}

}  // namespace brevlin
