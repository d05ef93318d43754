// The remote runtime configuration: reading replies field by field, the cache in protected
// storage, the controller's fetch rules and applying a configuration.

#include "app/core/AppVersion.h"
#include "app/core/FeatureFlags.h"
#include "app/core/ServiceLocator.h"
#include "app/frame/config/AppConfigController.h"
#include "app/frame/lifecycle/AppLifecycle.h"
#include "tests/frame/services/FakeBackend.h"
#include "tests/support/Coro.h"
#include "tests/support/FakeClock.h"

#include <gtest/gtest.h>

namespace brevlin {
namespace {

using namespace std::chrono_literals;

// The parsed JSON is dereferenced without a check, so the text given here must be valid JSON. The
// fetch time is the moment of the call, so tests compare single fields and not whole envelopes.
RemoteConfigEnvelope parse(const char *text) {
    return RemoteConfigEnvelope::fromJson(*parseJson(QByteArray(text)), DateTime::nowUtc());
}

TEST(RemoteConfigParseTest, FieldsFallBackOneByOne) {
    // Status names match exactly: the capital in "Optional" makes it an unknown status and gives
    // none, while "required" is read.
    EXPECT_EQ(parse(R"({"update": {"status": "Optional"}})").update.status, AppUpdateStatus::none);
    EXPECT_EQ(parse(R"({"update": {"status": "required"}})").update.status, AppUpdateStatus::required);
    // The id is the one field an announcement cannot lack: a title alone does not make one.
    EXPECT_FALSE(parse(R"({"announcement": {"title": {"en": "x"}}})").announcement);
    EXPECT_FALSE(parse(R"({"announcement": {"id": ""}})").announcement);
    // The string "false" is not a boolean, so the default of true stays.
    EXPECT_TRUE(parse(R"({"announcement": {"id": "a", "dismissible": "false"}})").announcement->dismissible);
    EXPECT_EQ(parse(R"({"announcement": {"id": "a", "severity": "critical"}})").announcement->severity,
              AnnouncementSeverity::critical);
    // A section of the wrong kind counts as missing: text in place of the maintenance object gives
    // no notice, and an array in place of the settings gives an empty object.
    EXPECT_FALSE(parse(R"({"maintenance": "soon"})").maintenance);
    EXPECT_TRUE(parse(R"({"config": [1, 2]})").config.empty());

    // 12.9 loses its fraction and gives 12, and a string that is wholly a number is accepted.
    // "12b" is refused as a whole instead of giving 12, and true does not become 1.
    const std::vector<std::pair<const char *, std::optional<int64_t>>> builds = {
        {"12.9", 12}, {R"("40")", 40}, {R"("12b")", std::nullopt}, {"true", std::nullopt}};
    for (const auto &[value, expected] : builds) {
        // The value goes into the JSON as it stands, so the string cases bring their own quotes:
        // {"update": {"latest_build": "40"}}.
        const std::string reply = std::string(R"({"update": {"latest_build": )") + value + "}}";
        EXPECT_EQ(parse(reply.c_str()).update.latestBuild, expected) << value;
    }

    // One field of the wrong kind keeps every other field.
    const auto e = parse(R"({"config": {"support_enabled": false},
        "update": {"status": 3, "latest_version": 12, "store_url": "https://store.example/app", "latest_build": 9},
        "maintenance": {"title": {"en": "Down"}, "ends_at": 5},
        "announcement": {"id": "a1", "severity": ["warning"], "title": {"en": "Hi"}}})");
    EXPECT_EQ(e.config, Json({{"support_enabled", false}}));
    EXPECT_EQ(e.update.status, AppUpdateStatus::none);
    // A number is not turned into version text, although the build field does accept a number
    // written as text.
    EXPECT_FALSE(e.update.latestVersion);
    EXPECT_EQ(e.update.storeUrl, "https://store.example/app");
    EXPECT_EQ(e.update.latestBuild, 9);
    ASSERT_TRUE(e.maintenance);
    EXPECT_EQ(localizedTextFor(e.maintenance->title, "en"), "Down");
    // The notice survives its unusable end time, so maintenance without a known end still counts.
    EXPECT_FALSE(e.maintenance->endsAt);
    ASSERT_TRUE(e.announcement);
    EXPECT_EQ(e.announcement->severity, AnnouncementSeverity::info);
}

TEST(RemoteConfigParseTest, LocalizedTextKeepsNonBlankEntriesAndFallsBackToEnglish) {
    // Keys are lowercased, which turns "EN" into "en". The blank German text and the Turkish
    // number are dropped, leaving one entry.
    const auto text = LocalizedText::fromJson(Json{{"EN", "Hi"}, {"de", "  "}, {"tr", 3}});
    ASSERT_EQ(text.entries.size(), 1u);
    EXPECT_EQ(text.entries[0], (std::pair<QString, QString>{"en", "Hi"}));
    EXPECT_EQ(localizedTextFor(text, "fr"), "Hi");
    // With neither the asked language nor English present, the entry written first wins. "it"
    // sorts after "es", so this also needs the JSON object to keep its written order.
    EXPECT_EQ(localizedTextFor(LocalizedText::fromJson(Json{{"it", "Ciao"}, {"es", "Hola"}}), "FR"), "Ciao");
    EXPECT_EQ(localizedTextFor(LocalizedText{}, "en"), "");
}

TEST(RemoteConfigGateTest, OptionalUpdatesAreOfferedUntilSkipped) {
    AppConfigState s;
    s.envelope.update.status = AppUpdateStatus::optional;
    s.envelope.update.latestBuild = 40;
    // The latest build is 40, so the offer stands only while the skipped build is lower: 39 still
    // offers it, 40 and 41 do not.
    for (auto [skipped, offered] : std::vector<std::pair<std::optional<int64_t>, bool>>{
             {std::nullopt, true}, {39, true}, {40, false}, {41, false}}) {
        s.skippedUpdateBuild = skipped;
        // -1 in the failure message means that no build was skipped.
        EXPECT_EQ(offeredOptionalUpdate(s).has_value(), offered) << skipped.value_or(-1);
    }
    // Without a build number the version text decides. The skipped build is still 41 from the
    // loop, and it must not suppress an offer that has no build to compare with.
    s.envelope.update.latestBuild.reset();
    s.envelope.update.latestVersion = "2.0";
    EXPECT_TRUE(offeredOptionalUpdate(s));
    s.skippedUpdateVersionThisRun = "2.0";
    EXPECT_FALSE(offeredOptionalUpdate(s));
    s.envelope.update.latestVersion = "2.1";
    EXPECT_TRUE(offeredOptionalUpdate(s));  // a newer version is offered again

    // A notice with neither title nor end time is enough to require the gate.
    s.envelope.maintenance = MaintenanceNotice{};
    EXPECT_TRUE(isGateRequired(s));
}

// Runs the real data source, repository, store and controller over a fake backend, memory storage
// and a fake clock. Those three outlive the controller, so a second make() in one test behaves
// like a new start of the program on the same stored data.
class AppConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The lifecycle is a singleton shared by the whole process, so each test starts it afresh
        // in resumed. A later move to paused and back is then a real transition.
        AppLifecycle::instance().TEST_reset();
        AppLifecycle::instance().moveTo(AppLifecycleState::resumed);
        appVersion() = AppVersion{"1.0.2", 7};
        // hang and reply are read through the fixture on each call, so a test can change the
        // backend's behaviour between two fetches.
        backend->answer = [this](const test::FakeBackendAccess::Call &) -> QCoro::Task<Result<Json>> {
            // Ten seconds is far beyond the 200 ms limit given to the data source in make(), so a
            // hung call ends by that limit and not by an answer.
            if (hang) co_await QCoro::sleepFor(10s);
            if (!reply) co_return resultFailure(QStringLiteral("offline"));
            co_return resultSuccess(*reply);
        };
    }
    void TearDown() override {
        // The controller follows the lifecycle, so it goes before the lifecycle is reset.
        controller.reset();
        AppLifecycle::instance().TEST_reset();
    }
    // The new controller replaces the previous one, so a reference returned by an earlier call
    // must not be used afterwards.
    AppConfigController &make() {
        auto source = std::make_shared<AppConfigDataSource>(backend, clock, 200ms);
        auto store = std::make_shared<RemoteConfigStore>(storage);
        auto repository = std::make_shared<RemoteConfigRepository>(source, std::make_shared<AppLogger>(), store, clock);
        controller = std::make_unique<AppConfigController>(
            std::make_shared<FetchRemoteConfig>(repository, std::make_shared<AppLogger>()), repository, store, clock);
        return *controller;
    }
    // The assertion returns from this helper only: after a timeout the test is marked failed but
    // continues with its next line.
    void settle() { ASSERT_TRUE(test::spinUntil([&] { return !controller->loading(); }, 3s)); }

    std::shared_ptr<test::FakeBackendAccess> backend = std::make_shared<test::FakeBackendAccess>();
    std::shared_ptr<MemoryProtectedStorage> storage = std::make_shared<MemoryProtectedStorage>();
    std::shared_ptr<test::FakeClock> clock = std::make_shared<test::FakeClock>();
    std::optional<Json> reply;
    bool hang = false;
    std::unique_ptr<AppConfigController> controller;
};

TEST_F(AppConfigTest, UnreachableBackendKeepsTheDefaultAndEveryFlagOn) {
    auto &c = make();
    // Initialization finishes without waiting for the fetch it starts, so the outcome of the fetch
    // is checked after settle().
    test::runTask(c.initAppConfig());
    settle();
    EXPECT_EQ(c.state().envelope, RemoteConfigEnvelope{});
    EXPECT_FALSE(c.gateRequired());
    applyRemoteConfig(c.state());
    EXPECT_EQ(featureFlagsFrom(c.state().envelope.config), FeatureFlags{});
    ASSERT_EQ(backend->calls.size(), 1u);
    EXPECT_EQ(backend->calls[0].name, "get_app_runtime_config");
    // Build and version come from the AppVersion set in SetUp.
    EXPECT_EQ(backend->calls[0].params, (Json{{"p_platform", "linux"}, {"p_build", 7}, {"p_version", "1.0.2"}}));
}

TEST_F(AppConfigTest, CachedMaintenanceHoldsTheGateBeforeTheFetchReturnsAndAFetchIsCached) {
    // The cache has to be filled before the controller initializes, since the stored envelope is
    // read there.
    test::runTask(storage->write(RemoteConfigStore::kCachedEnvelope, R"({"maintenance": {"title": {"en": "Down"}}})"));
    test::runTask(storage->write(RemoteConfigStore::kCachedEnvelopeFetchedAt, "2026-01-01T00:00:00Z"));
    hang = true;
    auto &c = make();
    test::runTask(c.initAppConfig());
    EXPECT_TRUE(c.gateRequired());
    EXPECT_EQ(c.state().envelope.fetchedAt, DateTime::parseIso(u"2026-01-01T00:00:00Z"));
    settle();  // the hung call is cut at its limit and the cached envelope stays
    EXPECT_TRUE(c.gateRequired());

    hang = false;
    // The reply has no maintenance section. The gate opens because a fetched envelope replaces the
    // cached one instead of being merged into it.
    reply = Json{{"config", {{"m3u_mode_enabled", false}}}};
    c.fetchAppConfig();
    settle();
    EXPECT_FALSE(c.gateRequired());
    // settle() waits for loading alone, so the event loop gets a little longer for the write to
    // storage.
    test::spin(10ms);
    EXPECT_EQ(storage->values().at(RemoteConfigStore::kCachedEnvelope), R"({"config":{"m3u_mode_enabled":false}})");
    EXPECT_TRUE(storage->values().count(RemoteConfigStore::kCachedEnvelopeFetchedAt));
}

TEST_F(AppConfigTest, DamagedCacheIsNoCache) {
    // Text that does not parse and JSON that is not an object are treated alike. No reply is set,
    // so the fetch fails too and cannot hide a wrongly read cache.
    for (const char *stored : {"not json", "[1]", ""}) {
        test::runTask(storage->write(RemoteConfigStore::kCachedEnvelope, stored));
        auto &c = make();
        test::runTask(c.initAppConfig());
        EXPECT_EQ(c.state().envelope, RemoteConfigEnvelope{}) << stored;
        // The fetch must end before the next round replaces the controller.
        settle();
    }
}

TEST_F(AppConfigTest, ResumeRefetchesAfter300SecondsAndTableChangesFetchUnlessOneRuns) {
    reply = Json::object();
    auto &c = make();
    test::runTask(c.initAppConfig());
    settle();
    ASSERT_EQ(backend->calls.size(), 1u);

    // The age counts from the last fetch: 299 s is too young, and one more second reaches 300 s,
    // which already counts as old enough.
    clock->advance(299s);
    // Time alone starts nothing; the age is looked at when the program comes back to resumed.
    AppLifecycle::instance().moveTo(AppLifecycleState::paused);
    AppLifecycle::instance().moveTo(AppLifecycleState::resumed);
    EXPECT_EQ(backend->calls.size(), 1u);
    clock->advance(1s);
    AppLifecycle::instance().moveTo(AppLifecycleState::paused);
    AppLifecycle::instance().moveTo(AppLifecycleState::resumed);
    EXPECT_EQ(backend->calls.size(), 2u);
    settle();

    // The hang keeps the fetch for the first table change running while the second change arrives,
    // so the count goes from 2 to 3 and not to 4.
    hang = true;
    backend->changeTable("app_releases");
    backend->changeTable("app_config");  // dropped: a fetch is running
    EXPECT_EQ(backend->calls.size(), 3u);
    settle();
    // Closing alone must end the table subscription; the controller object still exists here.
    c.close();
    EXPECT_EQ(backend->tableListeners("app_config"), 0u);
}

TEST_F(AppConfigTest, SeenAnnouncementAndSkippedBuildAreStoredAndReadBack) {
    reply = Json{{"announcement", {{"id", "a1"}}}, {"update", {{"status", "optional"}, {"latest_build", 40}}}};
    auto &c = make();
    test::runTask(c.initAppConfig());
    settle();
    ASSERT_TRUE(unseenAnnouncement(c.state()));
    c.markAnnouncementSeen();
    c.skipOfferedUpdate();
    // Both actions reach the state through the event loop, so the test waits for the pair to take
    // effect.
    EXPECT_TRUE(test::spinUntil([&] { return !unseenAnnouncement(c.state()) && !offeredOptionalUpdate(c.state()); }, 1s));
    EXPECT_EQ(storage->values().at(RemoteConfigStore::kAnnouncementSeen), "a1");
    // Protected storage holds text: build 40 is written as "40" and is a number again when read
    // back below.
    EXPECT_EQ(storage->values().at(RemoteConfigStore::kUpdateSkippedBuild), "40");

    // This destroys the first controller, so c is dead from here on. The next two checks come
    // before settle(), and the fetched reply carries neither value, so they can only come from
    // storage.
    auto &again = make();
    test::runTask(again.initAppConfig());
    EXPECT_EQ(again.state().seenAnnouncementId, "a1");
    EXPECT_EQ(again.state().skippedUpdateBuild, 40);
    settle();
}

// Deleted while its fetch waits for the backend: the answer then resumes the fetch without it
// touching the controller (ASan reports any touch), and nothing the controller followed still
// reaches it.
TEST_F(AppConfigTest, DeletedWhileAFetchWaitsTheAnswerFindsNothingToUpdate) {
    reply = Json::object();
    auto &c = make();
    test::runTask(c.initAppConfig());
    settle();
    // Copies of a Completion share one state: the lambda waits on its copy and the test completes
    // the original.
    Completion answer;
    backend->answer = [answer](const test::FakeBackendAccess::Call &) -> QCoro::Task<Result<Json>> {
        co_await answer;
        co_return resultSuccess(Json{{"maintenance", Json::object()}});
    };
    // Calling doFetch() directly leaves the task with the test, which can then run it to its end
    // after the controller is gone.
    auto fetch = c.doFetch();
    ASSERT_TRUE(c.loading());
    const size_t calls = backend->calls.size();

    controller.reset();
    // The table change and the resume at full age would each start a fetch in a living controller,
    // so an unchanged call count shows that both subscriptions are gone.
    backend->changeTable("app_config");
    clock->advance(AppConfigController::kResumeRefetchAfter);
    AppLifecycle::instance().moveTo(AppLifecycleState::paused);
    AppLifecycle::instance().moveTo(AppLifecycleState::resumed);
    answer.complete();
    // Running the task to its end makes everything after the wait happen inside this test, where a
    // touch of the deleted controller would be reported.
    test::runTask(std::move(fetch));
    EXPECT_EQ(backend->calls.size(), calls);
    EXPECT_EQ(backend->tableListeners("app_config"), 0u);
}

TEST(FeatureFlagsTest, AppliedFromTheSettingsWithEveryUnknownOrWrongKindOn) {
    const FeatureFlags off = featureFlagsFrom(Json{{"device_limit_enabled", false}, {"m3u_mode_enabled", false},
                                                   {"stalker_mag_enabled", false}, {"tv_qr_login_enabled", false},
                                                   {"support_enabled", "no"}});
    // The list reads "none" although support is on, because the support flag is not among the
    // features it names.
    EXPECT_EQ(enabledFeatureList(off), "none");
    EXPECT_TRUE(off.supportEnabled);
    // Settings that are missing count as on, so turning one off leaves the other three.
    EXPECT_EQ(enabledFeatureList(featureFlagsFrom(Json{{"m3u_mode_enabled", false}})), "device_limit,stalker_mag,tv_qr_login");
    EXPECT_EQ(readTextSetting(Json{{"privacy_url", ""}}, "privacy_url", "https://d"), "https://d");
    // The fraction is cut off, not rounded: 3.7 gives 3.
    EXPECT_EQ(readIntSetting(Json{{"n", 3.7}}, "n", 0), 3);
}

}  // namespace
}  // namespace brevlin
