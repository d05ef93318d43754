/*
 * Runs the account repository against a scripted cloud, a local cache and a guest store, and
 * checks which of them answers and what is left behind in the others. The fixture holds the state
 * the cases change: the current client, the clock, the key storage and the cloud's rows. A case
 * typically seeds rows, drives a repository task to its end with runTask, then looks at the cache,
 * the request count or the log. A loaded list is reused for a while, so a case that needs a second
 * real load bumps the generation, moves the clock or changes the user first.
 */
#include "tests/library/accounts/AccountsFixture.h"

#include <QFile>

namespace brevlin {
namespace {

using test::runTask;

class AccountsRepositoryTest : public test::AccountsFixture {};

// Keeps the list's order, so comparing the result checks the order of the accounts as well as
// their names.
QStringList names(const AccountList &accounts) {
    QStringList out;
    for (const auto &a : accounts) out << a.name;
    return out;
}

TEST_F(AccountsRepositoryTest, CloudListIsMirroredIntoTheCacheWhichServesWhenTheCloudFails) {
    const Json first = seedAccount(ann, "First", "http://one.example");
    seedAccount(ann, "Second", "http://two.example");
    seedAccount(bob, "Bobs", "http://bob.example");
    // Two wrong cache entries are planted before the load. "gone" has no row in the cloud, and the
    // next one carries First's id under another name. Mirroring has to delete the one and
    // overwrite the other, which leaves 2 entries.
    runTask(cache->putCachedAccount(ann, "gone", cachedEntry("gone", "Gone")));
    const auto stale = cachedEntry(fromStd(first["id"].get<std::string>()), "Old name");
    runTask(cache->putCachedAccount(ann, stale.id, stale));

    auto listed = runTask(repo->recentAccountsOrLoad());
    ASSERT_TRUE(listed.isSuccess()) << listed.failure().message.toStdString();
    EXPECT_EQ(names(listed.value()), QStringList({"First", "Second"})) << "cloud order, only the user's rows";
    const auto mirrored = runTask(cache->loadAll(ann));
    ASSERT_EQ(mirrored.size(), 2u) << "the entry the cloud no longer has is deleted";
    for (const auto &entry : mirrored) EXPECT_NE(entry.name, "Old name") << "the cloud wins";

    fake.failNext(503, Json{{"message", "down"}}, QStringLiteral("/rest/v1/rpc/get_my_accounts"));
    // Without the bump the list loaded above would be reused and the scripted 503 would not be
    // reached.
    repo->bumpAccountsGeneration();
    auto fallback = runTask(repo->recentAccountsOrLoad());
    ASSERT_TRUE(fallback.isSuccess());
    EXPECT_EQ(names(fallback.value()).size(), 2);
    EXPECT_EQ(runTask(cache->loadAll(ann)).size(), 2u) << "the fallback leaves the cache as it is";
}

TEST_F(AccountsRepositoryTest, ListIsReusedForTwentySecondsForTheSameUserOnly) {
    seedAccount(ann, "Ann's", "http://a.example");
    seedAccount(bob, "Bob's", "http://b.example");
    // Both calls are made before either is run to its end, so the second finds the first load
    // still under way and has to join it.
    auto a = repo->recentAccountsOrLoad();
    auto b = repo->recentAccountsOrLoad();
    EXPECT_EQ(runTask(std::move(a)).value(), runTask(std::move(b)).value());
    EXPECT_EQ(accountListCalls(), 1) << "concurrent callers share one load";

    // The list is 19.9 s old here and exactly 20 s old after the next step, so 20 s already counts
    // as expired. The reuse in between must not restart the window, or the second step would see
    // an age of 0.1 s and the count would stay at 1.
    clock->advance(std::chrono::milliseconds(19'900));
    runTask(repo->recentAccountsOrLoad());
    EXPECT_EQ(accountListCalls(), 1);
    clock->advance(std::chrono::milliseconds(100));
    runTask(repo->recentAccountsOrLoad());
    EXPECT_EQ(accountListCalls(), 2);

    // The clock stands still here, so the third request can come only from the change of user.
    current = bobClient;
    EXPECT_EQ(names(runTask(repo->recentAccountsOrLoad()).value()), QStringList({"Bob's"}));
    EXPECT_EQ(accountListCalls(), 3) << "another user loads at once";

    guest->active = true;
    current = nullptr;
    runTask(repo->recentAccountsOrLoad());
    runTask(repo->recentAccountsOrLoad());
    EXPECT_EQ(guest->loads, 2) << "a guest's list is never kept";
}

// A load still running when the user or the list changes is not handed to later callers.
TEST_F(AccountsRepositoryTest, LaterCallersNeverShareALoadFromBeforeASwitchOrAChange) {
    // The step in between runs while the early load is still waiting, and expected is what a
    // caller arriving after that step has to see.
    struct Case {
        const char *name;
        std::function<void(test::AccountsFixture &)> between;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"sign-in as another user", [](test::AccountsFixture &f) { f.current = f.bobClient; }, {"Bob's"}},
        {"sign-out", [](test::AccountsFixture &f) { f.current = nullptr; }, {}},
        {"a save", [](test::AccountsFixture &f) {
             // ASSERT_TRUE inside the lambda leaves the lambda and not the test, so after a
             // refused save the loop goes on to compare the names.
             IptvAccount added{"9", "Added", AccountCredentials{"u", "p", "http://c.example"}, DateTime::now(), std::nullopt};
             ASSERT_TRUE(runTask(f.repo->saveAccountGuarded(added)).isSuccess());
         }, {"Ann's", "Added"}},
    };
    seedAccount(ann, "Ann's", "http://a.example");
    seedAccount(bob, "Bob's", "http://b.example");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The case before may have left another client or none, so each one starts again as Ann.
        // The bump makes the early call a real request instead of a reused list.
        current = annClient;
        repo->bumpAccountsGeneration();
        // Holds back the early list request, so that the step in between and the late call both
        // happen before it is answered.
        fake.delayNext(400, QStringLiteral("/rest/v1/rpc/get_my_accounts"));
        auto early = repo->recentAccountsOrLoad();
        c.between(*this);
        auto late = runTask(repo->recentAccountsOrLoad());
        ASSERT_TRUE(late.isSuccess());
        EXPECT_EQ(names(late.value()), c.expected);
        EXPECT_TRUE(runTask(std::move(early)).isSuccess()) << "the early caller still gets its answer";
    }
}

TEST_F(AccountsRepositoryTest, LastUseIsSentWithItsOffsetAndStampedInTheCache) {
    const QString id = fromStd(seedAccount(ann, "A", "http://a.example")["id"].get<std::string>());
    // Mirrors the account into the cache first, so there is an entry for the update to stamp.
    runTask(repo->recentAccountsOrLoad());
    auto touched = runTask(repo->updateLastUsedGuarded(id));
    ASSERT_TRUE(touched.isSuccess()) << touched.failure().message.toStdString();
    const Json row = fake.rows("accounts")[0];
    const QString sent = fromStd(row["last_used_at"].get<std::string>());
    const auto parsed = DateTime::parseIso(sent, false);
    ASSERT_TRUE(parsed);
    // A time with neither Z nor an offset leaves the zone to the reader, and the stored instant
    // could shift by hours.
    EXPECT_TRUE(sent.endsWith('Z') || sent.contains('+')) << sent.toStdString();
    EXPECT_EQ(parsed->microsSinceEpoch(), clock->now().microsSinceEpoch()) << "the same instant in any zone";
    EXPECT_EQ(runTask(cache->get(ann, id))->lastUsedAt, touched.value().lastUsedAt);
}

// A slow or locked keyring must not undo a selection the cloud has taken.
TEST_F(AccountsRepositoryTest, ASelectionTheCloudAcceptedHoldsWhenTheLocalCacheCannotBeOpened) {
    const QString id = fromStd(seedAccount(ann, "A", "http://a.example")["id"].get<std::string>());
    keyStorage->failWith(ProtectedStorageErrorKind::unavailable);
    auto touched = runTask(repo->updateLastUsedGuarded(id));
    ASSERT_TRUE(touched.isSuccess()) << touched.failure().message.toStdString();
    EXPECT_EQ(touched.value().id, id);
    // The cache cannot be opened, so the name has to come from the cloud's answer and not from a
    // cached entry.
    EXPECT_EQ(touched.value().name, "A");
    ASSERT_TRUE(touched.value().lastUsedAt);
    EXPECT_EQ(touched.value().lastUsedAt->microsSinceEpoch(), clock->now().microsSinceEpoch());
    EXPECT_TRUE(logged("Last-used updated remotely but local cache unavailable: "));

    // The cache catches up once it opens again.
    keyStorage->failWith(std::nullopt);
    // The cloud already has the new last use, so mirroring its row brings the cache the stamp it
    // could not take earlier.
    ASSERT_TRUE(runTask(repo->recentAccountsOrLoad()).isSuccess());
    ASSERT_TRUE(runTask(cache->get(ann, id)));
    EXPECT_EQ(runTask(cache->get(ann, id))->lastUsedAt, touched.value().lastUsedAt);
}

TEST_F(AccountsRepositoryTest, ChangesWithoutAUserOrWithARefusingCloudFail) {
    const IptvAccount account{"1", "A", AccountCredentials{"u", "p", "http://a.example"}, DateTime::now(), std::nullopt};
    current = nullptr;
    // Listing without a user is a success with an empty list, while the changes below are
    // failures.
    EXPECT_TRUE(runTask(repo->recentAccountsOrLoad()).value().empty());
    EXPECT_EQ(runTask(repo->saveAccountGuarded(account)).failure().message,
              "Failed to save account: Exception: User not authenticated");
    EXPECT_EQ(runTask(repo->deleteAccountGuarded("1")).failure().message,
              "Failed to delete account: Exception: User not authenticated");
    EXPECT_EQ(runTask(repo->updateLastUsedGuarded("1")).failure().message, "Not authenticated");

    current = annClient;
    // Nothing was seeded, so the cloud has no row "1" to update. The expected text holds the
    // prefix twice, once before and once after "Exception:".
    auto update = runTask(repo->updateAccountGuarded(account));
    ASSERT_TRUE(update.isFailure());
    EXPECT_TRUE(update.failure().message.startsWith("Failed to update account: Exception: Failed to update account: "))
        << update.failure().message.toStdString();
    EXPECT_FALSE(logged("hunter")) << "no secret reaches the log";
}

TEST_F(AccountsRepositoryTest, ResettingSecureStorageDeletesOnlyTheUsersAccountBox) {
    // Storing an entry opens the box and so creates its key, which gives the reset something it
    // could wrongly delete.
    runTask(cache->putCachedAccount(ann, "1", cachedEntry("1", "A")));
    const auto key = keyStorage->values();
    ASSERT_FALSE(key.empty());
    const int generation = repo->generation();
    ASSERT_TRUE(runTask(repo->resetLocalSecureStorage()).isSuccess());
    EXPECT_EQ(keyStorage->values(), key) << "the box key and every other protected entry stay";
    // The file name is the lower-cased box name plus .tarn. With the name as given, the check
    // could pass on a case-sensitive disk while the file is still there.
    EXPECT_FALSE(QFile::exists(folder.filePath(accountBoxName(ann).toLower() + ".tarn")));
    // A higher generation retires lists loaded before the reset, as the bumps in the other cases
    // do.
    EXPECT_GT(repo->generation(), generation);
}

TEST_F(AccountsRepositoryTest, SelectedAccountResolverKeepsItsIdAcrossResolves) {
    guest->active = true;
    IptvAccount used;
    used.id = QStringLiteral("guest-7");
    used.lastUsedAt = DateTime::fromMicros(1'700'000'000'000'000LL);
    guest->accounts = {used};
    SelectedAccountResolver resolver(std::make_shared<LoadActiveAccount>(repo, logger), logger, QStringLiteral("test"));
    // Asked twice because the first answer is cached. If that id were moved out of the resolver
    // instead of copied, the second call and keyEquals would find it empty.
    EXPECT_EQ(runTask(resolver.resolve()), std::optional<QString>("guest-7"));
    EXPECT_EQ(runTask(resolver.resolve()), std::optional<QString>("guest-7")) << "the cached id answers again";
    EXPECT_TRUE(resolver.keyEquals(QStringLiteral("guest-7")));
}

}  // namespace
}  // namespace brevlin
