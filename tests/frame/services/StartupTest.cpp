// The start-up end to end over a scripted backend and in-memory protected storage: the first
// route for each case, the gate arriving and leaving while the program runs, the analytics
// fallback and the refetch after a reconnect.

#include "app/core/FeatureFlags.h"
#include "app/core/FlavorConfig.h"
#include "app/frame/analytics/AnalyticsService.h"
#include "app/frame/config/AppConfigController.h"
#include "app/frame/config/RemoteConfigRepository.h"
#include "app/frame/connectivity/ConnectivityController.h"
#include "app/frame/lifecycle/AppLifecycle.h"
#include "app/frame/router/RouteNames.h"
#include "app/frame/startup/AppGateBinding.h"
#include "app/frame/startup/AppRoot.h"
#include "app/frame/startup/BoundedProtectedStorage.h"
#include "app/frame/startup/FrameRegistrations.h"
#include "app/frame/startup/GateScreenController.h"
#include "app/frame/startup/StartUp.h"
#include "tests/frame/services/FakeBackend.h"
#include "tests/support/Coro.h"
#include "tests/support/FakeClock.h"
#include "tests/support/SilentProtectedStorage.h"

#include <gtest/gtest.h>

namespace brevlin {
namespace {

using namespace std::chrono_literals;

// Plays the sign-in check with three outcomes: signed in, not signed in, or failed when signedIn
// is empty. The fields are read during the call, so a test can change the answer between two
// checks.
struct ScriptedAuth final : AuthStatusCheck {
    std::optional<bool> signedIn = false;  // none: the check fails
    std::optional<Completion> hold;        // set: each check waits for it
    int calls = 0;
    QCoro::Task<Result<bool>> call(bool quick) override {
        ++calls;
        // Every check made in these tests has to be the quick one; a call with false fails the
        // test that made it.
        EXPECT_TRUE(quick);
        // signedIn is read after the wait, so a held check answers with the value at the time it
        // is released.
        if (hold) co_await *hold;
        if (!signedIn) co_return resultFailure(QStringLiteral("auth failed"));
        co_return resultSuccess(*signedIn);
    }
};
struct ScriptedGuest final : GuestSessionCheck {
    bool active = false;
    QCoro::Task<Result<bool>> call() override { co_return resultSuccess(active); }
};
struct ScriptedAccounts final : AccountListing {
    // An empty list and no list are different cases: the default is a successful answer without
    // accounts, while std::nullopt makes the call fail.
    std::optional<std::vector<AccountSummary>> accounts = std::vector<AccountSummary>{};  // none: fails
    int calls = 0;
    QCoro::Task<Result<std::vector<AccountSummary>>> call() override {
        ++calls;
        if (!accounts) co_return resultFailure(QStringLiteral("accounts failed"));
        co_return Result<std::vector<AccountSummary>>::success(*accounts);
    }
};

struct ScriptedStorageNotices final : StorageNoticeSource {
    // A notice published before anyone listens still has to reach a later listener;
    // StorageNoticesReachTheRoot depends on that.
    Broadcast<QString> notices{true};
    Subscription listen(std::function<void(const QString &)> onNotice) override { return notices.listen(onNotice); }
};

// Keeps the crash keys as "key=value" in the order they were set, so a test can compare the whole
// sequence. Logs and errors are ignored.
class RecordingCrashKeys final : public CrashReporter {
public:
    void log(const QString &) override {}
    void recordError(const QString &, const QString &, const QString &) override {}
    QCoro::Task<void> setCustomKey(QString key, QString value) override {
        keys.append(key + "=" + value);
        co_return;
    }
    QStringList keys;
};

// Runs the real start-up and route decision over scripted edges: the backend, the storage, the
// sign-in, guest and account checks, and the storage notices. The fixture shares these objects
// with the locator, so a test can change their answers after start() and watch the router's stack
// react.
class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The locator, the flavour, the lifecycle and the version are shared by the whole process.
        // They are reset here so that nothing from an earlier test or case carries over.
        locator().TEST_reset();
        FlavorConfig::TEST_reset();
        FlavorConfig::initialize();
        AppLifecycle::instance().TEST_reset();
        appVersion() = AppVersion{};
        // reply is looked up when a call is answered, so setting it before a fetch decides what
        // that fetch brings. Without a reply the backend behaves as offline.
        backend->answer = [this](const test::FakeBackendAccess::Call &) -> QCoro::Task<Result<Json>> {
            if (!reply) co_return resultFailure(QStringLiteral("offline"));
            co_return resultSuccess(*reply);
        };
    }
    void TearDown() override {
        // The root goes first because it was built over the locator's services, which the next
        // line clears.
        root.reset();
        locator().TEST_reset();
        AppLifecycle::instance().TEST_reset();
        FlavorConfig::TEST_reset();
    }

    void registerAll(ServiceLocator &r) {
        registerCoreServices(r);
        registerFrameCoreServices(r);
        // The factory hands out the fixture's own backend, so its calls can be counted and its
        // answers changed from the test.
        registerFrameBackend(r, [this] { return backend; });
        r.registerInstance<ProtectedStorage>(storage);
        registerFrameDataSources(r, overrides);
        registerFrameRepositories(r);
        registerFrameUseCases(r);
        registerFrameStateHolders(r);
        r.registerInstance<AuthStatusCheck>(auth);
        r.registerInstance<GuestSessionCheck>(guest);
        r.registerInstance<AccountListing>(accounts);
        r.registerInstance<StorageNoticeSource>(storageNotices);
    }
    // Goes through both halves of a launch: startUp registers and sets up the services, and
    // resolveInitialRoute turns its outcome into a route name. Whatever is to shape the start,
    // such as overrides, stored values or scripted answers, has to be in place before this is
    // called.
    QString start(std::function<QCoro::Task<void>()> readAhead = {}) {
        StartupEnvironment env;
        env.registerServices = [this](ServiceLocator &r) { registerAll(r); };
        env.readAhead = std::move(readAhead);
        env.packageInfo = []() -> QCoro::Task<std::optional<PackageInfo>> { co_return PackageInfo{"1.0.2", "1.0"}; };
        env.waitLimit = 500ms;
        StartupOutcome outcome = test::runTask(startUp(locator(), std::move(env)));
        return test::runTask(resolveInitialRoute(locator(), outcome));
    }
    QStringList stack() {
        QStringList out;
        for (const auto &p : locator().resolve<AppRouter>()->stack()) out.append(p ? p->name() : "<gone>");
        return out;
    }
    AppConfigController &config() { return *locator().resolve<AppConfigController>(); }
    // Returns void because ASSERT_TRUE needs that. A timeout here leaves only this helper, and the
    // calling test goes on.
    void fetchAndSettle() {
        config().fetchAppConfig();
        ASSERT_TRUE(test::spinUntil([&] { return !config().loading(); }, 2s));
        // The configuration has arrived, but the gate's navigation may still be queued, so the
        // loop gets a little more time.
        test::spin(20ms);
    }

    std::shared_ptr<test::FakeBackendAccess> backend = std::make_shared<test::FakeBackendAccess>();
    std::shared_ptr<MemoryProtectedStorage> storage = std::make_shared<MemoryProtectedStorage>();
    std::shared_ptr<ScriptedAuth> auth = std::make_shared<ScriptedAuth>();
    std::shared_ptr<ScriptedGuest> guest = std::make_shared<ScriptedGuest>();
    std::shared_ptr<ScriptedAccounts> accounts = std::make_shared<ScriptedAccounts>();
    std::shared_ptr<ScriptedStorageNotices> storageNotices = std::make_shared<ScriptedStorageNotices>();
    FrameDataSourceOverrides overrides;
    std::optional<Json> reply;
    std::unique_ptr<AppRoot> root;
    QObject navigator;
};

// An account counts as used when it has a last-used time; the route and the active source type
// depend on that, not on the account merely being there.
AccountSummary used(AccountSourceType type = AccountSourceType::xtream) {
    return AccountSummary{DateTime::parseIso(u"2026-03-01T10:00:00Z"), type};
}
AccountSummary unused() { return AccountSummary{std::nullopt, AccountSourceType::m3u}; }

TEST_F(StartupTest, FirstRouteFollowsSignInGuestAndAccounts) {
    struct Case {
        const char *name;
        std::optional<bool> signedIn;
        bool guest;
        std::optional<std::vector<AccountSummary>> accounts;
        QString route;
    };
    // With a session, a single used account is enough for home; unused accounts, or a list that
    // fails, lead to account management. Without a session or guest, cached accounts don't help
    // and the route is login, which is also where a failed check leads.
    const std::vector<Case> cases = {
        {"signed in, two accounts never used", true, false, std::vector{unused(), unused()}, routes::accountManagement},
        {"signed in, one used", true, false, std::vector{unused(), used()}, routes::home},
        {"guest without accounts", false, true, std::vector<AccountSummary>{}, routes::accountManagement},
        {"neither, accounts cached", false, false, std::vector{used()}, routes::login},
        {"signed in, account list fails", true, false, std::nullopt, routes::accountManagement},
        {"auth check fails", std::nullopt, false, std::vector{used()}, routes::login},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Runs the fixture's own cycle between cases so that each one starts with an empty
        // locator. The scripted objects outlive it, which is why their answers and the call count
        // are set again below.
        TearDown();
        SetUp();
        auth->signedIn = c.signedIn;
        guest->active = c.guest;
        accounts->accounts = c.accounts;
        accounts->calls = 0;
        EXPECT_EQ(start(), c.route);
        EXPECT_EQ(accounts->calls, 1);  // one list for the crash key and the route
    }
}

TEST_F(StartupTest, CachedMaintenanceOpensTheGateWithoutAskingWhoIsSignedIn) {
    // The backend is offline in this test, so the maintenance notice can come only from this
    // stored envelope. It is written before start(), and registerAll then registers the same
    // storage.
    test::runTask(storage->write(RemoteConfigStore::kCachedEnvelope, R"({"maintenance": {"title": {"en": "Down"}}})"));
    auth->signedIn = true;
    EXPECT_EQ(start(), routes::appGate);
    // The gate decides the route by itself, so the sign-in check must not be made even though it
    // would have said yes.
    EXPECT_EQ(auth->calls, 0);
}

TEST_F(StartupTest, StartUpRegistersTheServicesAndLogsTheColdStart) {
    accounts->accounts = std::vector{unused(), used(AccountSourceType::stalker)};
    start();
    ServiceLocator &r = locator();
    ASSERT_TRUE(r.isRegistered<AnalyticsService>());
    EXPECT_TRUE(r.resolve<AnalyticsService>()->isEnabled());
    EXPECT_TRUE(r.isRegistered<CrashReporter>());
    EXPECT_EQ(r.resolve<AppRouter>()->routes().size(), 21u);
    EXPECT_EQ(appVersion().version, "1.0.2");
    EXPECT_FALSE(appVersion().build.has_value());  // "1.0" is not a build number
    // Start-up asks the backend exactly once, here for an answer that fails because no reply is
    // set.
    EXPECT_EQ(backend->calls.size(), 1u);

    RecordingCrashKeys keys;
    // The reporter lives on the stack, so the shared pointer gets a deleter that does nothing. The
    // default one would delete a local object.
    auto reporter = std::shared_ptr<CrashReporter>(&keys, [](auto *) {});
    test::runTask(setCrashKeys(reporter, Result<std::vector<AccountSummary>>::success(*accounts->accounts)));
    // The missing build number is sent as 0. The source type is stalker because that account has
    // been used; the m3u account before it in the list has not.
    EXPECT_EQ(keys.keys, (QStringList{"app_version=1.0.2", "build_number=0", "flavor=desktop", "os=linux",
                                      "player_library=libmpv", "environment=production", "app=brevlin",
                                      "enabled_features=device_limit,m3u_mode,stalker_mag,tv_qr_login",
                                      "active_source_type=stalker"}));
}

// The read ahead starts as soon as the services are there, before the set-ups have run; start-up
// ends once it has, unless it takes longer than its limit.
TEST_F(StartupTest, TheReadAheadRunsBesideStartUpWhichWaitsForItOnlyABit) {
    struct Case {
        const char *name;
        std::chrono::milliseconds takes;
        bool inWhenStartUpEnds;
    };
    // Four times the limit puts the slow case well past the point where start-up stops waiting, so
    // done must still be false when start() returns.
    const std::vector<Case> cases = {{"quick", 30ms, true}, {"slow", kReadAheadLimit * 4, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // An optional tells a read ahead that never ran (empty) from one that ran too early or too
        // late (false).
        auto seen = std::make_shared<std::optional<bool>>();
        auto done = std::make_shared<bool>(false);
        auto readAhead = [seen, done, takes = c.takes]() -> QCoro::Task<void> {
            *seen = locator().isRegistered<AppRouter>() && locator().resolve<AppRouter>()->routes().empty();
            co_await delay(takes);
            *done = true;
        };
        EXPECT_EQ(start(readAhead), routes::login);
        EXPECT_EQ(*seen, std::optional<bool>(true)) << "started with the services, before the route table";
        EXPECT_EQ(*done, c.inWhenStartUpEnds);
        // Start-up gave up waiting but the read ahead still runs to its end. Waiting for it here
        // also keeps it from running on into the next case.
        EXPECT_TRUE(test::spinUntil([&] { return *done; }, 5s));
    }
}

TEST_F(StartupTest, FailingAnalyticsStoreGivesNoopAnalytics) {
    // registerAll passes the overrides on during start(), so the throwing factory has to be set
    // first. The exception must not escape start-up or change the route.
    overrides.analyticsProfileStore = []() -> std::shared_ptr<AnalyticsProfileStore> {
        throw std::runtime_error("store cannot be created");
    };
    EXPECT_EQ(start(), routes::login);
    auto analytics = locator().resolve<AnalyticsService>();
    EXPECT_NE(dynamic_cast<NoopAnalytics *>(analytics.get()), nullptr);
}

TEST_F(StartupTest, GateArrivesOnHomeAndLeavingItDecidesTheRouteAgain) {
    auth->signedIn = true;
    accounts->accounts = std::vector{used()};
    const QString first = start();
    ASSERT_EQ(first, routes::home);
    root = std::make_unique<AppRoot>(locator(), first);
    locator().resolve<AppRouter>()->attachNavigator(&navigator);
    // A second page shows that the gate replaces the whole stack and doesn't just go on top of
    // home.
    locator().resolve<AppRouter>()->pushNamed(routes::support);
    EXPECT_EQ(stack(), (QStringList{"home", "support"}));

    reply = Json{{"update", {{"status", "required"}}}};
    fetchAndSettle();
    EXPECT_EQ(stack(), QStringList{"app-gate"});
    auto *gatePage = dynamic_cast<GateScreenController *>(locator().resolve<AppRouter>()->stack().back()->controller());
    ASSERT_NE(gatePage, nullptr);
    // The page has to show the root's own gate object, so both follow the same state.
    EXPECT_EQ(gatePage->gate(), root->gate());
    EXPECT_TRUE(root->gate()->gateRequired());

    // An empty object is a successful answer that asks for nothing, so it lifts the gate. A
    // missing reply would be a failed fetch instead.
    reply = Json::object();
    fetchAndSettle();
    // The way out first asks again for the sign-in and the accounts, so the stack changes some
    // turns after the fetch has settled.
    EXPECT_TRUE(test::spinUntil([&] { return stack() == QStringList{"home"}; }, 2s)) << stack().join(",").toStdString();

    // The session ended while the gate showed: the way out is the sign-in, not "home".
    reply = Json{{"maintenance", Json::object()}};
    fetchAndSettle();
    EXPECT_EQ(stack(), QStringList{"app-gate"});
    // This has to change before the fetch that lifts the gate, because that is when the root asks
    // for the sign-in again.
    auth->signedIn = false;
    reply = Json::object();
    fetchAndSettle();
    EXPECT_TRUE(test::spinUntil([&] { return stack() == QStringList{"login"}; }, 2s)) << stack().join(",").toStdString();
}

// The root deleted while leaving the gate waits for the sign-in check: the answer then ends the
// root's coroutine without it touching the root (ASan reports any touch) or the stack.
TEST_F(StartupTest, RootDeletedWhileLeavingTheGateLeavesTheStackAlone) {
    auth->signedIn = true;
    accounts->accounts = std::vector{used()};
    ASSERT_EQ(start(), routes::home);
    root = std::make_unique<AppRoot>(locator(), routes::home);
    locator().resolve<AppRouter>()->attachNavigator(&navigator);
    reply = Json{{"maintenance", Json::object()}};
    fetchAndSettle();
    ASSERT_EQ(stack(), QStringList{"app-gate"});

    // Set only now: held any earlier, the check would have blocked start() itself.
    auth->hold = Completion();
    const int checks = auth->calls;
    reply = Json::object();
    fetchAndSettle();
    ASSERT_EQ(auth->calls, checks + 1);  // the root waits for it

    root.reset();
    // Started after the root's and waiting on the same check, this decision resumes one posted
    // step behind it at every turn: once it is done, so is the root's.
    auto later = resolveInitialRoute(locator(), StartupOutcome{});
    // Releases both waiting decisions, the deleted root's first and then the one started here.
    auth->hold->complete();
    EXPECT_EQ(test::runTask(std::move(later)), routes::home);
    // The second decision came out as home, so a root still acting on the answer would have moved
    // the stack there. The gate staying shows that it did not.
    EXPECT_EQ(stack(), QStringList{"app-gate"});
}

TEST_F(StartupTest, ReconnectFetchesTheConfigurationOnceAndNewSettingsAreApplied) {
    start();
    root = std::make_unique<AppRoot>(locator(), routes::login);
    auto monitor = locator().resolve<ConnectivityMonitor>();
    test::spin(20ms);
    // The count is taken after start-up and the new root have settled, so the comparisons below
    // see only the fetches caused by the connection.
    const size_t before = backend->calls.size();

    monitor->onlineStream().publish(false);
    EXPECT_EQ(backend->calls.size(), before);
    // Set before going online, because the fetch starts within the publish call itself, as the
    // count right after it shows.
    reply = Json{{"config", {{"support_enabled", false}}}};
    monitor->onlineStream().publish(true);
    EXPECT_EQ(backend->calls.size(), before + 1);
    ASSERT_TRUE(test::spinUntil([&] { return !config().loading(); }, 2s));
    monitor->onlineStream().publish(true);  // online again without an offline between: nothing
    EXPECT_EQ(backend->calls.size(), before + 1);
    EXPECT_FALSE(featureFlags().supportEnabled);  // the new settings map was applied
}

TEST(GateStateOfTest, CarriesTheNoticeTheUpdateAndTheOffers) {
    AppConfigState state;
    state.envelope.maintenance = MaintenanceNotice{{{{"en", "Down"}, {"de", "Weg"}}}, {}, DateTime::parseIso(u"2030-01-01T18:05:00Z")};
    // The build is 1 << 40, or 1099511627776, far above the 2147483647 a 32-bit int can hold. The
    // cast comes first because shifting a plain int by 40 is undefined.
    state.envelope.update = UpdateInfo{AppUpdateStatus::optional, "2.0", int64_t(1) << 40, "https://example.org/u", {{{"en", "Notes"}}}};
    state.envelope.announcement = Announcement{"a1", AnnouncementSeverity::critical, false, {{{"en", "Hi"}}}, {}, std::nullopt};
    // The last seen id differs from the announcement's "a1", which is what makes it unseen.
    state.seenAnnouncementId = "a0";
    const GateState g = gateStateOf(state);
    EXPECT_TRUE(g.gateRequired);
    ASSERT_TRUE(g.maintenance && g.maintenance->endsAt);
    // No text exists for "de_DE" itself, so the language part "de" is used, just as "en_US" finds
    // "en" below.
    EXPECT_EQ(gateTextFor(g.maintenance->title, "de_DE"), "Weg");
    EXPECT_EQ(*g.maintenance->endsAt, QDateTime::fromString("2030-01-01T18:05:00Z", Qt::ISODate));
    ASSERT_TRUE(g.offeredOptionalUpdate);
    EXPECT_EQ(g.offeredOptionalUpdate->latestVersion, QString("2.0"));
    EXPECT_FALSE(g.offeredOptionalUpdate->latestBuild);  // beyond what the gate counts in
    EXPECT_EQ(gateTextFor(g.update->releaseNotes, "en_US"), "Notes");
    ASSERT_TRUE(g.unseenAnnouncement);
    EXPECT_FALSE(g.unseenAnnouncement->dismissible);
    EXPECT_EQ(g.unseenAnnouncement->severity, AnnouncementSeverity::critical);

    // With the ids equal the announcement is no longer offered. Once the maintenance notice is
    // gone too, only the optional update is left, and that does not require the gate.
    state.seenAnnouncementId = "a1";
    state.envelope.maintenance.reset();
    EXPECT_FALSE(gateStateOf(state).unseenAnnouncement);
    EXPECT_FALSE(gateStateOf(state).gateRequired);
}

// A notice that came before the root was built is still shown, and so is a later one.
TEST_F(StartupTest, StorageNoticesReachTheRoot) {
    start();
    storageNotices->notices.publish("home_error_secure_storage_unavailable");
    root = std::make_unique<AppRoot>(locator(), routes::login);
    EXPECT_EQ(root->storageNotice(), "home_error_secure_storage_unavailable");
    int changes = 0;
    QObject::connect(root.get(), &AppRoot::storageNoticeChanged, [&] { ++changes; });
    storageNotices->notices.publish("home_error_secure_storage_unavailable");
    storageNotices->notices.publish("other_notice");
    // The first publish repeats the notice already shown and gives no signal; only the different
    // one counts.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(root->storageNotice(), "other_notice");
}

// The gate's dialogs and its screen reach the configuration's state holder: what the user closes
// is remembered there, and the retry fetches again.
TEST_F(StartupTest, GateDialogsAndRetryReachTheConfiguration) {
    reply = Json{{"announcement", {{"id", "a1"}, {"title", {{"en", "News"}}}, {"dismissible", true}}},
                 {"update", {{"status", "optional"}, {"latest_version", "2.0"}}}};
    start();
    // The fetch begun by start-up may still be running, and the dialogs depend on what it brings.
    ASSERT_TRUE(test::spinUntil([&] { return !config().loading(); }, 2s));
    auto router = locator().resolve<AppRouter>();
    router->attachNavigator(&navigator);
    auto dialogs = locator().resolve<DialogPresenter>();
    auto clock = std::make_shared<test::FakeClock>();
    AppGateBinding binding({.config = locator().resolve<AppConfigController>(),
                            .router = router,
                            .dialogs = dialogs.get(),
                            .toasts = locator().resolve<ToastHost>().get(),
                            .clock = clock});
    // Presses a button of the newest dialog: it finds the action by its label key and closes the
    // dialog with that action's value. A key that isn't there fails the test instead of leaving
    // the dialog open unnoticed.
    const auto closeWith = [&](const QString &key) {
        const QVariantMap top = dialogs->dialogs().back().toMap();
        for (const QVariant &a : top.value("properties").toMap().value("actions").toList())
            if (a.toMap().value("label").toMap().value("key") == key) return dialogs->close(top.value("id").toInt(), a.toMap().value("value"));
        ADD_FAILURE() << "no action " << key.toStdString();
    };
    // The host lets things settle before it shows a dialog. That time passes on the fake clock,
    // and the spin then lets the queued work run.
    clock->advance(AppGateHost::kSettleDelay);
    test::spin(20ms);
    ASSERT_EQ(dialogs->openCount(), 1);
    closeWith("announcement_dismiss");
    ASSERT_TRUE(test::spinUntil([&] { return config().state().seenAnnouncementId == QString("a1"); }, 2s));
    // The seen id must also reach the storage, so that it is still known after a restart.
    EXPECT_EQ(test::runTask(storage->read(RemoteConfigStore::kAnnouncementSeen)).value(), QString("a1"));

    // Then the optional update; it has no build number, and "later" still keeps it away.
    ASSERT_TRUE(test::spinUntil([&] { return dialogs->openCount() == 1; }, 2s));
    closeWith("optional_update_later");
    test::spin(20ms);
    EXPECT_EQ(config().state().skippedUpdateVersionThisRun, QString("2.0"));
    // A route change gives the host a new occasion to show something. The update was put off for
    // this run by its version, so no dialog may come back.
    binding.host().routeChanged();
    test::spin(20ms);
    EXPECT_FALSE(dialogs->isOpen());

    const size_t fetches = backend->calls.size();
    // The retry starts its fetch within the call, so the count can be checked without spinning.
    binding.model().retry();
    EXPECT_EQ(backend->calls.size(), fetches + 1);
}

}  // namespace
}  // namespace brevlin

namespace brevlin {
namespace {

TEST(BoundedProtectedStorageTest, AStoreThatHangsCostsOneLimitThenFailsAtOnce) {
    BoundedProtectedStorage storage(std::make_shared<test::SilentProtectedStorage>(), std::chrono::milliseconds(100));
    QElapsedTimer t;
    t.start();
    auto first = test::runTask(storage.read("a"));
    EXPECT_TRUE(first.isFailure());
    EXPECT_EQ(first.failure().kind, ProtectedStorageErrorKind::unavailable);
    // The limit is 100ms; 90 leaves room for timers that fire slightly early.
    EXPECT_GE(t.elapsed(), 90);
    t.restart();
    // After one timeout the store counts as gone. Two more calls that each waited would take about
    // 200ms, so staying under 50 shows that neither did.
    EXPECT_TRUE(test::runTask(storage.write("a", "b")).isFailure());
    EXPECT_TRUE(test::runTask(storage.read("a")).isFailure());
    EXPECT_LT(t.elapsed(), 50);
}

// Answers every read after `delay`: a keyring that is slow, not gone.
class SlowProtectedStorage final : public ProtectedStorage {
public:
    explicit SlowProtectedStorage(std::chrono::milliseconds delay) : m_delay(delay) {}
    QCoro::Task<StorageResult<std::optional<QString>>> read(QString) override {
        co_await QCoro::sleepFor(m_delay);
        co_return StorageResult<std::optional<QString>>::success(QStringLiteral("kept"));
    }
    // The store itself accepts a write at once, so the failed write in the test below can come
    // only from the wrapper.
    QCoro::Task<StorageResult<Unit>> write(QString, QString) override { co_return StorageResult<Unit>::success(Unit{}); }
    QCoro::Task<StorageResult<Unit>> remove(QString) override { co_return StorageResult<Unit>::success(Unit{}); }

private:
    std::chrono::milliseconds m_delay;
};

TEST(BoundedProtectedStorageTest, AStoreThatWasOnlySlowIsUsedAgainOnceItAnswers) {
    // The read needs 300ms against a limit of 100ms, so it is given up while the store is still
    // working on it.
    BoundedProtectedStorage storage(std::make_shared<SlowProtectedStorage>(std::chrono::milliseconds(300)), std::chrono::milliseconds(100));
    EXPECT_TRUE(test::runTask(storage.read("a")).isFailure());
    EXPECT_TRUE(test::runTask(storage.write("a", "b")).isFailure()) << "given up until the late answer";
    // About 100ms went by in the failed read, so this brings the total to about 400ms, past the
    // 300ms at which the store answers. That answer lifts the block, and the next write goes
    // through.
    test::spin(std::chrono::milliseconds(300));  // the late answer arrives
    EXPECT_TRUE(test::runTask(storage.write("a", "b")).isSuccess());
}

// Pins the numeric positions of two destinations, so that reordering the enum or inserting a value
// before them is noticed.
TEST(InitialDestinationTest, RoutesKeepTheirIndex) {
    EXPECT_EQ(enumIndex(InitialDestination::login), 1);
    EXPECT_EQ(enumIndex(InitialDestination::home), 3);
}

}  // namespace
}  // namespace brevlin
