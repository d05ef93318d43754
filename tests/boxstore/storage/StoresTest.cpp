/*
 * Runs the box-backed stores against the fixture's box service and checks both what they return
 * and what lands in the boxes and files beneath them. Each store call is a coroutine that runTask
 * drives to its end, so the steps of a test run in order unless a task is deliberately left
 * unawaited. Values travel from a store through a JSON factory or a plain conversion into a named
 * box. Tests often open that same box directly to inspect or damage an entry. The last test covers
 * the locator wiring and which services are shared or built anew.
 */
#include "app/boxstore/storage/AccountCacheStore.h"
#include "app/boxstore/storage/BoxNames.h"
#include "app/boxstore/storage/GuestDataService.h"
#include "app/boxstore/storage/PreferenceStore.h"
#include "app/boxstore/storage/RecentSearchesRepository.h"
#include "app/boxstore/storage/StorageRegistrations.h"
#include "tests/boxstore/storage/StorageFixture.h"

#include <QCryptographicHash>

namespace brevlin {
namespace {

using test::runTask;

class StoresTest : public test::StorageFixture {
protected:
    // The stores look up their JSON factories in this locator. The tests still pass the fixture's
    // service explicitly, because the one registered here is a different instance.
    StoresTest() { registerStorageServices(locator); }
    ServiceLocator locator;
};

// ---- box names --------------------------------------------------------------------------------

TEST(BoxNames, PlainIdsAreKeptOthersHashed) {
    // 120 characters is the longest id kept as it is; the 121-character id below is hashed.
    const QString longest(120, 'a');
    for (const QString &id : {QStringLiteral("user_1-A"), longest})
        EXPECT_EQ(scopedBoxName("CachedAccount", id), "CachedAccount_" + id);
    // Each id breaks the plain form in one way: a dot, a space, a non-ASCII letter, no characters
    // at all, or one character too many.
    for (const QString &id : {QStringLiteral("a.b"), QStringLiteral("a b"), QStringLiteral("café"), QString(),
                              QString(121, 'a')}) {
        SCOPED_TRACE(id.toStdString());
        const QString key = safeBoxKey(id);
        EXPECT_TRUE(key.startsWith("h-"));
        // Two characters of prefix plus the 40 hex digits of a 20-byte SHA-1 digest make 42,
        // whatever the length of the id.
        EXPECT_EQ(key.size(), 42);
        // Box files have lowercase names, so a hashed key must not depend on letter case to stay
        // distinct.
        EXPECT_EQ(key, key.toLower());
    }
    EXPECT_EQ(safeBoxKey("a.b"), "h-" + QCryptographicHash::hash("a.b", QCryptographicHash::Sha1).toHex());
    EXPECT_EQ(accountBoxName("U1").toLower(), accountBoxName("u1").toLower()) << "one box file for both";
}

// ---- account cache ----------------------------------------------------------------------------

CachedAccount cached(const char *id, AccountSourceType type = AccountSourceType::m3u) {
    CachedAccount c;
    c.id = id;
    c.name = "Name";
    c.username = "user";
    c.password = "hunter2";
    c.url = "http://panel.example";
    // The count is in microseconds: 1,700,000,000 seconds after the epoch. lastUsedAt stays unset.
    c.createdAt = DateTime::fromMicros(1'700'000'000'000'000LL);
    c.sourceType = type;
    return c;
}

TEST_F(StoresTest, AccountsAreKeptPerOwner) {
    AccountCacheStore store(service, locator);
    // "b" goes in before "a", so the order read back below can only come from the keys and not
    // from insertion.
    runTask(store.putAccountOf("u1", cached("b")));
    runTask(store.putAccountOf("u1", cached("a", AccountSourceType::stalker)));
    runTask(store.putAccountOf("u2", cached("c")));
    // A second store shares the open boxes.
    AccountCacheStore other(service, locator);
    const auto u1 = runTask(other.loadAll("u1"));
    ASSERT_EQ(u1.size(), 2u);
    EXPECT_EQ(u1[0], cached("a", AccountSourceType::stalker)) << "key order";
    EXPECT_EQ(u1[1], cached("b"));
    EXPECT_EQ(runTask(other.get("u2", "c")), cached("c"));
    // "a" exists, but under u1. A lookup must not reach into another owner's box.
    EXPECT_EQ(runTask(other.get("u2", "a")), std::nullopt);
    EXPECT_TRUE(runTask(other.loadAll("nobody")).empty());

    runTask(store.remove("u1", "b"));
    EXPECT_EQ(runTask(store.loadAll("u1")).size(), 1u);
    runTask(store.clearOwner("u1"));
    // Clearing an owner removes the whole box file, while remove above took out one entry. The
    // path is lowercased because that is how the file is named on disk.
    EXPECT_FALSE(QFile::exists(filePath(accountBoxName("u1").toLower() + ".tarn")));
    EXPECT_TRUE(runTask(store.loadAll("u1")).empty());
    EXPECT_EQ(runTask(store.loadAll("u2")).size(), 1u);
}

TEST_F(StoresTest, StoredAccountJsonIsReadLeniently) {
    AccountCacheStore store(service, locator);
    BoxPtr box = runTask(store.openAccountBox("u1"));
    auto json = cached("a").toJson();
    // The value differs from a known name only in case, so it counts as unknown and reads as
    // xtream, although the account was built as m3u.
    json["sourceType"] = "M3U";
    json["lastUsedAt"] = nullptr;
    runTask(box->put("a", tarn::TarnValue::fromUtf8(toJsonBytes(json))));
    // The second entry has no sourceType at all and keeps the null lastUsedAt set above. A missing
    // type must read the same as an unknown one.
    json.erase("sourceType");
    runTask(box->put("b", tarn::TarnValue::fromUtf8(toJsonBytes(json))));
    for (const auto &account : runTask(store.loadAll("u1"))) {
        EXPECT_EQ(account.sourceType, AccountSourceType::xtream);
        EXPECT_EQ(account.lastUsedAt, std::nullopt);
    }
    // Leniency ends at text that is not JSON: one truncated entry makes the whole loadAll throw,
    // even though "a" and "b" are still readable.
    runTask(box->put("c", tarn::TarnValue::fromUtf8("{\"id\":")));
    EXPECT_ANY_THROW(runTask(store.loadAll("u1"))) << "the decoder's error reaches the data source";
}

TEST_F(StoresTest, WithoutTheKeyTheAccountCacheThrowsTheStorageFailure) {
    storage->failWith(ProtectedStorageErrorKind::unavailable);
    AccountCacheStore store(service, locator);
    // Caught by hand because both the failure's reason and the exact what() text are checked.
    try {
        runTask(store.loadAll("u1"));
        FAIL() << "no exception";
    } catch (const SecureStorageException &e) {
        EXPECT_EQ(e.failure().reason, SecureStorageFailureReason::unavailable);
        EXPECT_STREQ(e.what(), "SecureStorageException(unavailable): home_error_secure_storage_unavailable");
    }
}

TEST_F(StoresTest, ResetGivesANewKeyAndAnEmptyAccountBox) {
    AccountCacheStore store(service, locator);
    runTask(store.putAccountOf("u1", cached("a")));
    // Taken before the reset, so there is an old key to compare with.
    const auto oldKey = storedKey();
    runTask(store.reset("u1"));
    EXPECT_TRUE(runTask(store.loadAll("u1")).empty());
    // Without this check a missing key would pass the next line too, since an empty value also
    // differs from the old key.
    ASSERT_TRUE(storedKey());
    EXPECT_NE(storedKey(), oldKey);
}

// The guard is not held by a single store. The first call deletes the file, and a second store
// built over the same service and locator leaves the rewritten file alone.
TEST_F(StoresTest, TheLegacyBoxGoesOncePerProcess) {
    AccountCacheStore store(service, locator);
    writeFile(filePath("cachedaccount.tarn"));
    runTask(store.deleteLegacyBoxOnce());
    EXPECT_FALSE(QFile::exists(filePath("cachedaccount.tarn")));
    writeFile(filePath("cachedaccount.tarn"));
    runTask(AccountCacheStore(service, locator).deleteLegacyBoxOnce());
    EXPECT_TRUE(QFile::exists(filePath("cachedaccount.tarn")));
}

// ---- preference stores ------------------------------------------------------------------------

TEST_F(StoresTest, PlainValuesNeedNoJson) {
    PreferenceStore<int64_t> counts("Counts", service, locator);
    // The default key is the box name, a dash and a suffix; RecentSearches below ends in the same
    // one. Values are stored under this key, so if it changed, entries saved earlier would no
    // longer be found.
    EXPECT_EQ(counts.defaultKey(), "Counts-11ffbf9b510648da");
    EXPECT_EQ(runTask(counts.load()), std::nullopt);
    runTask(counts.save(42));
    // A write under another key must leave the default entry at 42.
    runTask(counts.write("other", -1));
    EXPECT_EQ(runTask(counts.load()), 42);
    // Read straight from the box: the number is stored as a number, not as JSON text.
    EXPECT_EQ(openProtected("Counts")->get("Counts-11ffbf9b510648da"), tarn::TarnValue(42));
    PreferenceStore<QString> texts("Texts", service, locator);
    runTask(texts.save("hello"));
    EXPECT_EQ(runTask(texts.load()), QStringLiteral("hello"));
}

TEST_F(StoresTest, RecordsGoThroughTheirJsonFactory) {
    PreferenceStore<RecentSearches> store("RecentSearches", service, locator);
    runTask(store.save(RecentSearches{{"heat"}}));
    BoxPtr box = openProtected("RecentSearches");
    EXPECT_EQ(box->get(store.defaultKey())->toText(), R"({"terms":["heat"]})");
    EXPECT_EQ(runTask(store.load()), RecentSearches{{"heat"}});
    // Replaces the text with a bare number under the same key, which load must refuse instead of
    // converting.
    runTask(box->put(store.defaultKey(), 7));
    EXPECT_THROW(runTask(store.load()), StoredValueError) << "a record must be stored as text";
}

TEST_F(StoresTest, AStoreMovesFromTheFallbackToTheEncryptedBoxWhenTheKeyReturns) {
    storage->failWith(ProtectedStorageErrorKind::unavailable);
    PreferenceStore<bool> flags("Flags", service, locator);
    // With no key available the save still succeeds, but the value goes to the fallback and no
    // encrypted file is created.
    runTask(flags.save(true));
    EXPECT_FALSE(QFile::exists(filePath("flags.tarn")));
    storage->failWith(std::nullopt);
    EXPECT_EQ(runTask(flags.load()), true) << "the fallback's entry moved in";
    EXPECT_TRUE(QFile::exists(filePath("flags.tarn")));
    opened.push_back("flags");
    // After the restart a new store must find the value, so the move has to have reached the box
    // itself.
    restart();
    EXPECT_EQ(runTask(PreferenceStore<bool>("Flags", service, locator).load()), true);
}

// ---- recent searches --------------------------------------------------------------------------

// registerStorageServices registered its own BoxStorageService; this fixture uses the fixture's.
class RecentSearchesFixture : public test::StorageFixture {
protected:
    RecentSearchesFixture() {
        registerJsonFactory<RecentSearches>(locator, [](const Json &j) { return RecentSearches::fromJson(j); });
        // Resolved services use the same box service as openProtected, so a test can damage an
        // entry and have the repository read it.
        locator.registerInstance<BoxStorageService>(service);
        locator.registerInstance<AppLogger>(std::make_shared<AppLogger>());
        registerRecentSearchServices(locator);
    }
    ServiceLocator locator;
};

// QCoro tasks start when called, so all four changes are under way before the first is awaited.
// They must apply in call order: [alpha], [beta, alpha], [beta] once "ALPHA" is removed without
// regard to case, then [gamma, beta]. Awaiting the last one first shows that the order of awaiting
// does not matter.
TEST_F(RecentSearchesFixture, OverlappingChangesLoseNoTerm) {
    auto store = locator.resolve<RecentSearchesStore>();
    auto a = store->record("alpha");
    auto b = store->record("beta");
    auto c = store->removeRecentSearch("ALPHA");
    auto d = store->record("gamma");
    runTask(std::move(d));
    runTask(std::move(a));
    runTask(std::move(b));
    runTask(std::move(c));
    EXPECT_EQ(runTask(store->read()).terms, (QStringList{"gamma", "beta"}));
}

TEST_F(RecentSearchesFixture, UseCasesRecordReadAndClear) {
    auto add = locator.resolve<AddRecentSearch>();
    // The term is trimmed but keeps its case.
    EXPECT_EQ(runTask(add->call(QString("  Heat "))).value(), QStringList{"Heat"});
    EXPECT_EQ(runTask(add->call(QString("   "))).value(), QStringList{"Heat"}) << "a blank text only reads";
    EXPECT_EQ(runTask(add->call(std::nullopt)).value(), QStringList{"Heat"});
    EXPECT_EQ(runTask(locator.resolve<GetRecentSearches>()->call()).value(), QStringList{"Heat"});
    EXPECT_TRUE(runTask(locator.resolve<ClearRecentSearchHistory>()->call()).value().isEmpty());
    EXPECT_TRUE(runTask(locator.resolve<GetRecentSearches>()->call()).value().isEmpty());
}

TEST_F(RecentSearchesFixture, FailuresNameTheOperation) {
    BoxPtr box = openProtected("RecentSearches");
    // Undecodable text under the store's default key makes every operation that needs the current
    // list fail.
    runTask(box->put("RecentSearches-11ffbf9b510648da", tarn::TarnValue::fromUtf8("{broken")));
    auto repository = locator.resolve<RecentSearchesRepository>();
    EXPECT_EQ(runTask(repository->readRecentSearches()).failure().message, "Recent searches read failed");
    // Recording builds on the stored list, so it fails on the same text, but under its own
    // message.
    EXPECT_EQ(runTask(repository->recordRecentSearch("x")).failure().message, "Recent searches record failed");
    EXPECT_TRUE(logged("[error] [@RecentSearchesRepository] Recent searches read failed: "));
    EXPECT_TRUE(runTask(repository->clearRecentSearchesStore()).isSuccess()) << "clearing replaces the text";
}

// ---- registrations ----------------------------------------------------------------------------

TEST(StorageRegistrations, RegisterWithoutBuildingAndShareOneGuestService) {
    ServiceLocator locator;
    locator.registerInstance<AppLogger>(std::make_shared<AppLogger>());
    locator.registerInstance<ProtectedStorage>(std::make_shared<MemoryProtectedStorage>());
    // Counts how often the guest services ask whether a user is signed in.
    int signedInAsked = 0;
    ServiceLocator full;
    registerStorageServices(full);
    // These only ask whether a type is registered, without resolving it.
    EXPECT_TRUE(full.isRegistered<ProtectedStorage>());
    EXPECT_TRUE(full.isRegistered<GuestStore>());
    EXPECT_TRUE(full.isRegistered<CachedAccount>());
    EXPECT_TRUE(full.isRegistered<RecentSearches>());

    // The guest services over memory instead of the system keychain.
    locator.registerLazy<GuestStore>([&] {
        return std::make_shared<GuestStore>(locator.resolve<ProtectedStorage>(), systemClock());
    });
    registerGuestDataServices(locator, [&] {
        ++signedInAsked;
        return true;
    });
    // Registration alone must not call the callback; the count reaches 1 only with the first
    // active->call() below.
    EXPECT_EQ(signedInAsked, 0);
    auto active = locator.resolve<IsGuestSessionActive>();
    auto start = locator.resolve<StartGuestSession>();
    EXPECT_EQ(locator.resolve<GuestDataService>(), locator.resolve<GuestDataService>());
    EXPECT_FALSE(runTask(active->call()).value());
    EXPECT_EQ(signedInAsked, 1);
    EXPECT_TRUE(runTask(start->call()).isSuccess());

    const Json map = cached("a").toJson();
    // The JSON goes in as a parameter, and each resolve builds a new account: the two are equal in
    // content but are different objects.
    auto first = full.resolve<CachedAccount>(std::any(map));
    auto second = full.resolve<CachedAccount>(std::any(map));
    EXPECT_EQ(*first, *second);
    EXPECT_NE(first, second);
}

}  // namespace
}  // namespace brevlin
