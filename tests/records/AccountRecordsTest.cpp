/*
 * Checks how account credentials become a key that tells accounts apart, and how accounts survive
 * being written to JSON and read back. The key tests compare accountKey() between pairs, against a
 * hash built by hand and against a fresh computeAccountKey(). The JSON tests start from one sample
 * account and go through two forms, the cached one with camel-case keys and the row with
 * snake-case keys, then damage single fields to see which ones a reader insists on.
 */
#include "app/records/IptvAccount.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

using namespace brevlin;

namespace {

// The password is the same for all callers, so two results differ by server, user name or source
// type alone.
AccountCredentials creds(const char *url, const char *user = "user", AccountSourceType type = AccountSourceType::xtream) {
    return AccountCredentials{QString::fromUtf8(user), QStringLiteral("pw"), QString::fromUtf8(url), type};
}

}  // namespace

// Compares keys for equality without fixing their value. A port is dropped when it is its scheme's
// default, so https with :443 equals no port while :8443 stays distinct. An m3u address is held to
// stricter rules: there a trailing slash or a change of path case already gives another key.
TEST(AccountKey, SameOrDifferentServers) {
    using T = AccountSourceType;
    struct Case {
        AccountCredentials a, b;
        bool same;
        const char *why;
    };
    const Case cases[] = {
        {creds("HTTP://Panel.Example.com/"), creds("http://panel.example.com"), true, "scheme/host case, slash"},
        {creds("http://panel.example.com/Path"), creds("http://panel.example.com/path"), false, "path case kept"},
        {creds("https://panel.example.com:443/x"), creds("https://panel.example.com/x"), true, "default https port"},
        {creds("http://panel.example.com:80"), creds("http://panel.example.com"), true, "default http port"},
        {creds("https://panel.example.com:8443/x"), creds("https://panel.example.com/x"), false, "other port"},
        {creds("http://u:p@panel.example.com/?a=1#f"), creds("http://panel.example.com"), true, "user, query dropped"},
        {creds("  http://panel.example.com  "), creds("http://panel.example.com"), true, "trimmed"},
        {creds("Panel.Example.com:8080"), creds("panel.example.com:8080"), true, "no scheme: lower-cased text"},
        {creds("http://[::1]:8080/"), creds("http://[::1]:8080"), true, "IPv6 literal"},
        {creds("http://a.com/list.m3u", "", T::m3u), creds("http://a.com/list.m3u/", "", T::m3u), false, "m3u slash"},
        {creds("http://a.com/List.m3u", "", T::m3u), creds("http://a.com/list.m3u", "", T::m3u), false, "m3u case"},
        {creds("http://a.com", "00:1A:79:00:00:01", T::xtream), creds("http://a.com", "00:1A:79:00:00:01", T::stalker),
         false, "kind is hashed"},
        {creds("http://a.com", "User"), creds("http://a.com", "user"), false, "username case kept"},
        {creds("http://a.com", " user"), creds("http://a.com", "user"), false, "username not trimmed"},
    };
    for (const auto &c : cases) EXPECT_EQ(c.a.accountKey() == c.b.accountKey(), c.same) << c.why;
}

TEST(AccountKey, IsSha1OfTheJoinedText) {
    const auto c = creds("HTTPS://Panel.Example.com:443/api/", "bob");
    EXPECT_EQ(normalisedServerForKey(c.serverUrl, c.sourceType), "https://panel.example.com/api");
    const QByteArray expected =
        QCryptographicHash::hash("xtream|https://panel.example.com/api|bob", QCryptographicHash::Sha1).toHex();
    EXPECT_EQ(c.accountKey(), QString::fromLatin1(expected));
    // A SHA-1 digest has 20 bytes, written as two hex digits each.
    EXPECT_EQ(c.accountKey().size(), 40);
}

TEST(AccountKey, ChangedCopyDoesNotReuseTheSharedKey) {
    auto a = creds("http://a.com", "one");
    // The key is asked for before the copy is made, so that the copy starts out with a computed
    // key that its new user name makes stale.
    const QString keyA = a.accountKey();
    auto b = a;  // shares the computed key
    b.username = "two";
    EXPECT_NE(b.accountKey(), keyA);
    EXPECT_EQ(b.accountKey(), computeAccountKey(b));
    EXPECT_EQ(a.withServerUrl("http://b.com").accountKey(), computeAccountKey(creds("http://b.com", "one")));
}

// Matching is case-sensitive, and an unknown or absent name falls back to xtream instead of
// failing.
TEST(AccountSourceTypeParse, ExactNamesElseXtream) {
    EXPECT_EQ(parseAccountSourceType(QStringLiteral("m3u")), AccountSourceType::m3u);
    EXPECT_EQ(parseAccountSourceType(QStringLiteral("stalker")), AccountSourceType::stalker);
    EXPECT_EQ(parseAccountSourceType(QStringLiteral("M3U")), AccountSourceType::xtream);
    EXPECT_EQ(parseAccountSourceType(QStringLiteral("radio")), AccountSourceType::xtream);
    EXPECT_EQ(parseAccountSourceType(std::nullopt), AccountSourceType::xtream);
}

namespace {

// The two times differ on purpose: createdAt has no zone and milliseconds, lastUsedAt ends in Z
// and has microseconds, so a lost zone or digit shows up.
IptvAccount sampleAccount() {
    return IptvAccount{"acc-1", "Home", creds("http://panel.example.com:8080", "bob", AccountSourceType::m3u),
                       *DateTime::parseIso(u"2024-03-05T07:08:09.123"), DateTime::parseIso(u"2024-04-01T10:00:00.000456Z")};
}

}  // namespace

TEST(CachedAccountJson, RoundTripKeepsKeysOrderAndText) {
    const auto cached = CachedAccount::fromAccount(sampleAccount());
    const Json j = cached.toJson();
    const QByteArray text = toJsonBytes(j);
    // Comparing bytes also pins the key order and the digits of the times: three for whole
    // milliseconds, six once microseconds are present.
    EXPECT_EQ(text,
              R"({"id":"acc-1","name":"Home","username":"bob","password":"pw","url":"http://panel.example.com:8080",)"
              R"("sourceType":"m3u","createdAt":"2024-03-05T07:08:09.123","lastUsedAt":"2024-04-01T10:00:00.000456Z"})");
    auto back = cachedAccountFromJson(*parseJson(text));
    ASSERT_TRUE(back);
    EXPECT_EQ(back.value(), cached);
    EXPECT_EQ(toJsonBytes(back.value().toJson()), text);
    EXPECT_FALSE(back.value().createdAt.isUtc());
    EXPECT_TRUE(back.value().lastUsedAt->isUtc());
    EXPECT_EQ(back.value().toAccount(), sampleAccount());
}

TEST(CachedAccountJson, RequiredFieldsAndDates) {
    const Json good = CachedAccount::fromAccount(sampleAccount()).toJson();
    // Both helpers change a copy of the good object, so a refusal can be put down to the one field
    // named.
    auto with = [&](const char *key, Json v) {
        Json j = good;
        j[key] = std::move(v);
        return j;
    };
    auto without = [&](const char *key) {
        Json j = good;
        j.erase(key);
        return j;
    };
    EXPECT_FALSE(cachedAccountFromJson(without("id")));
    EXPECT_FALSE(cachedAccountFromJson(with("password", 5)));
    EXPECT_FALSE(cachedAccountFromJson(with("createdAt", "yesterday")));
    EXPECT_FALSE(cachedAccountFromJson(with("lastUsedAt", "not a date")));
    EXPECT_FALSE(cachedAccountFromJson(Json::array()));
    // A null last use means there was none and is accepted, unlike the unreadable text above.
    auto nullLast = cachedAccountFromJson(with("lastUsedAt", nullptr));
    ASSERT_TRUE(nullLast);
    EXPECT_FALSE(nullLast.value().lastUsedAt);
    auto noType = cachedAccountFromJson(without("sourceType"));
    ASSERT_TRUE(noType);
    EXPECT_EQ(noType.value().sourceType, AccountSourceType::xtream);
    EXPECT_EQ(cachedAccountFromJson(with("sourceType", "M3U")).value().sourceType, AccountSourceType::xtream);
}

TEST(AccountRowJson, SnakeCaseAndLenientGuestLastUse) {
    const auto row = AccountRow::fromAccount(sampleAccount());
    Json j = row.toJson();
    // Collected in iteration order, which must be the written order; an object sorted by key would
    // put created_at first.
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "username", "password", "url", "source_type", "created_at",
                                               "last_used_at"}));
    EXPECT_EQ(AccountRow::fromJson(j).value(), row);

    // The same damaged row goes to two readers: AccountRow refuses it, while fromRowJson drops the
    // last use and keeps the account.
    j["last_used_at"] = "garbage";
    EXPECT_FALSE(AccountRow::fromJson(j));
    auto guest = IptvAccount::fromRowJson(j);
    ASSERT_TRUE(guest);
    EXPECT_FALSE(guest.value().lastUsedAt);
    j["last_used_at"] = 17;
    EXPECT_FALSE(IptvAccount::fromRowJson(j).value().lastUsedAt);
    // The leniency stops at the last use: an unreadable creation time still loses the account.
    j["created_at"] = "garbage";
    EXPECT_FALSE(IptvAccount::fromRowJson(j));
}

// Being the same account takes both an equal id and equal credentials. A new name changes neither,
// whereas another server under the same id, or another id with the same credentials, makes it a
// different account.
TEST(IptvAccountRecords, SameAccountAndCopies) {
    const auto a = sampleAccount();
    const auto renamed = a.withName("Other");
    EXPECT_EQ(renamed.id, a.id);
    EXPECT_EQ(renamed.createdAt, a.createdAt);
    EXPECT_TRUE(isSameAccount(a, renamed));
    EXPECT_FALSE(isSameAccount(a, a.withCredentials(a.credentials.withServerUrl("http://elsewhere.example.com"))));
    auto otherId = a;
    otherId.id = "acc-2";
    EXPECT_FALSE(isSameAccount(a, otherId));
    EXPECT_EQ(a.withLastUsedAt(std::nullopt).lastUsedAt, std::nullopt);
    EXPECT_FALSE(ActiveAccount::none().account);
}
