/*
 * Wires an accounts repository to a cloud source, a local cache and a guest store, and gives tests
 * a handle on each. Which user is signed in depends on the member current: both the cloud source's
 * client and userId() read it on every call, so assigning it switches the user for the repository
 * at once. SetUp must have run before the repository is used, because it registers the storage
 * services and signs both users in. Log lines written after that are collected for logged().
 */
#pragma once
// The accounts repository over the fake backend (two users, a client per user that tests swap),
// a real account cache in a temporary box folder, and an in-memory guest store.
#include "app/boxstore/storage/AccountCacheStore.h"
#include "app/boxstore/storage/BoxNames.h"
#include "app/boxstore/storage/StorageRegistrations.h"
#include "app/library/accounts/AccountUseCases.h"
#include "platform/backend/SupabaseClient.h"
#include "tests/support/Coro.h"
#include "tests/support/FakeClock.h"
#include "tests/support/backend/BackendTestClient.h"
#include "tests/support/backend/FakeBackend.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace brevlin::test {

// Tests read and change the list directly. The methods never suspend, so their answers reflect the
// list at the moment of the call.
class MemoryGuest final : public GuestAccounts {
public:
    bool active = false;
    AccountList accounts;
    // Counts the loads, so a test can tell whether the list was read again.
    int loads = 0;
    QCoro::Task<Result<bool>> isGuestMode() override { co_return Result<bool>::success(active); }
    QCoro::Task<Result<AccountList>> loadAccounts() override {
        ++loads;
        co_return Result<AccountList>::success(accounts);
    }
    QCoro::Task<Result<IptvAccount>> saveAccount(IptvAccount a) override {
        // Saving a known id replaces the entry and moves it to the end: with 1 and 2 stored,
        // saving 1 leaves 2, 1.
        std::erase_if(accounts, [&](const IptvAccount &o) { return o.id == a.id; });
        accounts.push_back(a);
        co_return Result<IptvAccount>::success(a);
    }
    QCoro::Task<Result<IptvAccount>> selectAccount(QString id) override {
        for (auto &a : accounts)
            if (a.id == id) {
                // Stamps the system time, not that of the fixture's FakeClock.
                a.lastUsedAt = DateTime::now();
                co_return Result<IptvAccount>::success(a);
            }
        co_return resultFailure(QStringLiteral("Guest account not found"));
    }
    QCoro::Task<Result<Unit>> deleteAccount(QString id) override {
        // An unknown id removes nothing and still counts as success.
        std::erase_if(accounts, [&](const IptvAccount &o) { return o.id == id; });
        co_return resultSuccess();
    }
};

class AccountsFixture : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        registerStorageServices(locator);
        ann = fake.addUser({QStringLiteral("ann@example.com"), QStringLiteral("ann-Secret-771")});
        bob = fake.addUser({QStringLiteral("bob@example.com"), QStringLiteral("bob-Secret-993")});
        annClient = signedIn("ann@example.com", "ann-Secret-771");
        bobClient = signedIn("bob@example.com", "bob-Secret-993");
        current = annClient;
        // Set last, so the sign-ins above leave no lines. The observer is static and captures
        // this; TearDown clears it before the fixture is gone.
        AppLogger::TEST_setLineObserver([this](const QString &line) { lines.push_back(line); });
    }
    void TearDown() override { AppLogger::TEST_setLineObserver({}); }

    std::shared_ptr<SupabaseClient> signedIn(const char *email, const char *password) {
        auto c = clientOf(fake);
        EXPECT_TRUE(runTask(c->signInWithPassword(QString::fromLatin1(email), QString::fromLatin1(password))).isSuccess());
        return c;
    }
    // Empty both without a client and with a client that has no user.
    std::optional<QString> userId() const {
        if (!current) return std::nullopt;
        const auto user = current->currentUser();
        return user ? std::optional<QString>(user->id) : std::nullopt;
    }
    Json seedAccount(const QString &owner, const char *name, const char *url) {
        return fake.seedRow(QStringLiteral("accounts"),
                            Json{{"user_id", toStd(owner)}, {"name", name}, {"username", "u"}, {"password", "p"},
                                 {"url", url}, {"source_type", "xtream"}, {"last_used_at", nullptr}});
    }
    // The fixed creation time, 1'700'000'000 seconds given in microseconds, keeps comparisons
    // repeatable.
    CachedAccount cachedEntry(const QString &id, const char *name) const {
        CachedAccount c;
        c.id = id;
        c.name = QString::fromLatin1(name);
        c.url = QStringLiteral("http://cached.example");
        c.createdAt = DateTime::fromMicros(1'700'000'000'000'000LL);
        return c;
    }
    // An unchanged count shows that a list was answered without asking the backend.
    int accountListCalls() const { return fake.requestCount(QStringLiteral("/rest/v1/rpc/get_my_accounts")); }
    bool logged(const QString &part) const {
        return std::any_of(lines.begin(), lines.end(), [&](const QString &l) { return l.contains(part); });
    }

    // The order of the members matters: the initialisers below use the ones above them, and
    // destruction runs backwards, so the folder outlives the storage service.
    FakeBackend fake;
    QString ann, bob;
    std::shared_ptr<SupabaseClient> annClient, bobClient, current;
    QTemporaryDir folder;
    ServiceLocator locator;
    std::shared_ptr<MemoryProtectedStorage> keyStorage = std::make_shared<MemoryProtectedStorage>();
    std::shared_ptr<BoxStorageService> service = std::make_shared<BoxStorageService>(
        keyStorage, std::make_shared<tarn::BoxRegistry>(), std::make_shared<AppLogger>(),
        [path = folder.path()] { return std::optional(path); });
    std::shared_ptr<AccountCacheStore> cache = std::make_shared<AccountCacheStore>(service, locator);
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<MemoryGuest> guest = std::make_shared<MemoryGuest>();
    std::shared_ptr<const AppLogger> logger = std::make_shared<AppLogger>();
    // Built last, since it needs the cache, guest store, logger and clock.
    std::shared_ptr<AccountsRepository> repo = std::make_shared<AccountsRepository>(
        std::make_shared<LocalAccountsSource>(cache, logger),
        std::make_shared<CloudAccountsSource>([this]() -> std::shared_ptr<BackendClient> { return current; }, logger, clock),
        guest, logger, [this] { return userId(); }, clock);
    std::vector<QString> lines;
};

}  // namespace brevlin::test
