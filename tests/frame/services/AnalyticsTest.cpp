// The usage profile and how events fold into it, the session start over in-memory protected
// storage, consent with the remote flag, and screen timing.

#include "tests/support/RemoteFlags.h"
#include "app/core/FlavorConfig.h"
#include "app/frame/analytics/AnalyticsConsentController.h"
#include "app/frame/analytics/AnalyticsService.h"
#include "app/frame/analytics/ScreenTimeObserver.h"
#include "tests/support/Coro.h"
#include "tests/support/FakeClock.h"

#include <gtest/gtest.h>

namespace brevlin {
namespace {

using namespace std::chrono_literals;

// Follows usage analytics from the stored profile up to screen timing. applyAnalyticsEvent is
// tested as a pure function that turns a profile and an event into a new profile. The session
// tests then run the service over in-memory storage, where one test can start several sessions on
// the same data. Event writes may finish after the call that caused them, so those tests poll the
// stored profile with spinUntil. The screen timing tests swap the service for a recorder and move
// a fake clock and lifecycle by hand.
AnalyticsProfile sampleProfile() {
    AnalyticsProfile p;
    p.anonId = "anon";
    p.firstOpenAt = *DateTime::parseIso(u"2026-01-02T03:04:05Z");
    p.lastOpenAt = p.firstOpenAt;
    return p;
}

// The expected key order is not alphabetical, so a Json type that sorts its keys would fail here.
TEST(AnalyticsProfileTest, JsonKeepsKeyOrderAndReadsNumbersLeniently) {
    AnalyticsProfile p = sampleProfile();
    p.watchSecondsByType["live"] = 5;
    const Json j = p.toJson();
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"schemaVersion", "anonId", "firstOpenAt", "lastOpenAt", "appOpenCount",
                                              "totalWatchSeconds", "meaningfulWatchCount", "watchSecondsByType",
                                              "screenSecondsByName", "searchCount", "favoriteToggleCount",
                                              "iptvAccountCount"}));
    EXPECT_EQ(AnalyticsProfile::fromJson(j), p);

    // Bad counts are repaired instead of refused: 3.9 is cut to 3, a null entry in a map becomes
    // 0, a value that is not a map becomes an empty one, and a missing count is 0.
    Json lenient = j;
    lenient["appOpenCount"] = 3.9;
    lenient["screenSecondsByName"] = Json{{"home", nullptr}, {"player", 7}};
    lenient["watchSecondsByType"] = "not a map";
    lenient.erase("searchCount");
    const AnalyticsProfile read = AnalyticsProfile::fromJson(lenient);
    EXPECT_EQ(read.appOpenCount, 3);
    EXPECT_EQ(read.screenSecondsByName, (std::map<QString, int64_t>{{"home", 0}, {"player", 7}}));
    EXPECT_TRUE(read.watchSecondsByType.empty());
    EXPECT_EQ(read.searchCount, 0);

    Json badDate = j;
    // Dates get no such leniency: one that cannot be parsed rejects the whole profile.
    badDate["lastOpenAt"] = "yesterday";
    EXPECT_THROW(AnalyticsProfile::fromJson(badDate), AnalyticsProfileError);
}

// Every case starts from the same base profile, so their order does not matter. An event that
// changes nothing must return no profile at all, not an equal copy.
TEST(AnalyticsProfileTest, EventsChangeTheProfileAsTheCatalogueSays) {
    const DateTime now = *DateTime::parseIso(u"2026-02-01T00:00:00Z");
    const AnalyticsProfile base = sampleProfile();
    struct Case {
        const char *event;
        Json params;
        std::function<void(AnalyticsProfile &)> expect;  // none: no change at all
    };
    // The rows include the edges of number reading: the string "30" counts as 30, "x" and 0
    // seconds are ignored, 2.7 accounts become 2, and a count of -1 is dropped. An event name
    // without an effect on the profile, such as content_open, gives no result either.
    const std::vector<Case> cases = {
        {"app_open", Json::object(), [&](AnalyticsProfile &p) { p.appOpenCount = 1; p.lastOpenAt = now; }},
        {"screen_time", Json{{"screen_name", "home"}, {"seconds", 4}}, [](AnalyticsProfile &p) { p.screenSecondsByName["home"] = 4; }},
        {"screen_time", Json{{"screen_name", "home"}, {"seconds", 0}}, nullptr},
        {"watch_heartbeat", Json{{"elapsed_sec", "30"}, {"content_type", "live"}},
         [](AnalyticsProfile &p) { p.totalWatchSeconds = 30; p.watchSecondsByType["live"] = 30; }},
        {"watch_heartbeat", Json{{"elapsed_sec", "x"}}, nullptr},
        {"watch_meaningful", Json::object(), [](AnalyticsProfile &p) { p.meaningfulWatchCount = 1; }},
        {"search", Json{{"query_length", 3}}, [](AnalyticsProfile &p) { p.searchCount = 1; }},
        {"watch_later_toggle", Json::object(), [](AnalyticsProfile &p) { p.favoriteToggleCount = 1; }},
        {"iptv_account_add", Json{{"account_count", 2.7}}, [](AnalyticsProfile &p) { p.iptvAccountCount = 2; }},
        {"iptv_account_delete", Json{{"account_count", -1}}, nullptr},
        {"content_open", Json::object(), nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.event) + " " + c.params.dump());
        auto next = applyAnalyticsEvent(base, c.event, c.params, now);
        if (!c.expect) {
            EXPECT_FALSE(next.has_value());
            continue;
        }
        // The expectation is the base plus the case's own changes, so comparing whole profiles
        // also catches an event that touches a field it should leave alone.
        AnalyticsProfile expected = base;
        c.expect(expected);
        ASSERT_TRUE(next.has_value());
        EXPECT_EQ(*next, expected);
    }
    // The account count in the event is the new total, not a difference: 0 replaces 4. Zero is
    // therefore a valid value here, unlike -1 in the table.
    AnalyticsProfile withCount = base;
    withCount.iptvAccountCount = 4;
    EXPECT_EQ(applyAnalyticsEvent(withCount, "iptv_account_delete", Json{{"account_count", 0}}, now)->iptvAccountCount, 0);
    // A screen name of the wrong type throws, whereas an unreadable number of seconds is only
    // ignored.
    EXPECT_THROW(applyAnalyticsEvent(base, "screen_time", Json{{"screen_name", 5}, {"seconds", 2}}, now), AnalyticsProfileError);
}

// One storage object lies under both the id store and the profile store and lasts for the whole
// test, so whatever one session writes is there for the next.
class AnalyticsSessionTest : public ::testing::Test {
protected:
    // FlavorConfig is global state, so it is set up before each test and reset afterwards to keep
    // tests independent.
    void SetUp() override { FlavorConfig::initialize(); }
    void TearDown() override {
        FlavorConfig::TEST_reset();
    }
    // Each call builds a new service over the same stores, as a new run of the app would.
    std::shared_ptr<AnalyticsService> start() {
        return test::runTask(startAnalyticsSession(logger, ids, profiles, clock));
    }
    // The loaded value is dereferenced unchecked, so a start() must have stored a profile before
    // this is called.
    AnalyticsProfile stored() { return *test::runTask(profiles->load()); }

    // Has to stay above the two stores: members are initialised in declaration order, and both
    // stores take it in their initialisers.
    std::shared_ptr<MemoryProtectedStorage> storage = std::make_shared<MemoryProtectedStorage>();
    std::shared_ptr<AnalyticsIdStore> ids = std::make_shared<AnalyticsIdStore>(storage);
    std::shared_ptr<AnalyticsProfileStore> profiles = std::make_shared<ProtectedAnalyticsProfileStore>(storage);
    std::shared_ptr<const AppLogger> logger = std::make_shared<AppLogger>();
    std::shared_ptr<test::FakeClock> clock = std::make_shared<test::FakeClock>();
    test::RemoteFlags flags;
};

TEST_F(AnalyticsSessionTest, FirstStartCreatesTheProfileAndCountsTheOpen) {
    auto service = start();
    EXPECT_TRUE(service->isEnabled());
    // Polled rather than read once, because the count may be written after start() has returned.
    EXPECT_TRUE(test::spinUntil([&] { return stored().appOpenCount == 1; }, 2s));
    // The id is kept under its own key as well as in the profile, and the two must agree.
    const QString anon = storage->values().at("analytics_anon_id");
    EXPECT_FALSE(anon.isEmpty());
    EXPECT_EQ(stored().anonId, anon);

    start();  // a second run keeps the id and counts on
    EXPECT_TRUE(test::spinUntil([&] { return stored().appOpenCount == 2; }, 2s));
    EXPECT_EQ(storage->values().at("analytics_anon_id"), anon);
}

// Each event reads, changes and writes the whole profile. If two of these overlapped, the later
// write would undo the earlier one and the total would stay below 6.
TEST_F(AnalyticsSessionTest, QuickSuccessiveEventsAreAllKept) {
    auto service = start();
    ASSERT_TRUE(test::spinUntil([&] { return stored().appOpenCount == 1; }, 2s));
    // The returned tasks are dropped on purpose: QCoro tasks start at once and run on without
    // being awaited, so the six calls follow each other without a pause.
    for (int i = 0; i < 6; ++i) service->logEvent("search");
    EXPECT_TRUE(test::spinUntil([&] { return stored().searchCount == 6; }, 2s));
}

// Collection is on only if the remote flag is on and the stored choice is not exactly "false". A
// missing value, "FALSE" and "0" all count as consent, while a stored "true" cannot override a
// flag that is off.
TEST_F(AnalyticsSessionTest, ConsentAndTheRemoteFlagBothDecide) {
    struct Case {
        std::optional<QString> stored;
        bool remoteFlag;
        bool enabled;
    };
    const std::vector<Case> cases = {
        {std::nullopt, true, true}, {QString("FALSE"), true, true}, {QString("0"), true, true},
        {QString("false"), true, false}, {std::nullopt, false, false}, {QString("true"), false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored.value_or("<none>").toStdString() + (c.remoteFlag ? " flag on" : " flag off"));
        // Storage carries over from case to case, so the value is written or removed each time.
        if (c.stored) test::runTask(storage->write("analytics_enabled", *c.stored));
        else test::runTask(storage->remove("analytics_enabled"));
        // Set before start(), so that the new session sees this case's flag.
        flags.set(Json{{"analytics_enabled", c.remoteFlag}});
        EXPECT_EQ(start()->isEnabled(), c.enabled);
    }
    // With collection off, nothing reaches the profile: an event logged once it is back on is
    // written through the same queue after anything the first one could have written.
    auto service = start();
    // The last case left the remote flag off, so this session begins with collection disabled and
    // the search below falls into that state.
    const AnalyticsProfile before = stored();
    service->logEvent("search");
    service->setCollectionEnabled(true);
    service->logEvent("watch_meaningful");
    ASSERT_TRUE(test::spinUntil([&] { return stored().meaningfulWatchCount == before.meaningfulWatchCount + 1; }, 2s));
    EXPECT_EQ(stored().searchCount, before.searchCount);
}

TEST_F(AnalyticsSessionTest, UnavailableStorageStillGivesAnIdForTheRun) {
    storage->failWith(ProtectedStorageErrorKind::unavailable);
    const QString first = test::runTask(ids->anonymousId());
    EXPECT_FALSE(first.isEmpty());
    // Nothing can be saved, yet a second call must give the same id; otherwise the events of one
    // run would carry different ids.
    EXPECT_EQ(test::runTask(ids->anonymousId()), first);
    // Consent that cannot be read counts as given, the same as consent that was never stored.
    EXPECT_TRUE(test::runTask(ids->readConsent()));
    EXPECT_NO_THROW(start());  // the unreadable profile counts as none
}

TEST_F(AnalyticsSessionTest, ConsentSwitchStoresAndAppliesTheChoice) {
    auto service = start();
    AnalyticsConsentController controller(ids, service, std::make_shared<NoopCrashReporter>());
    EXPECT_TRUE(controller.consent());
    controller.setAnalyticsConsent(false);
    // The controller shows the new choice at once, while the service may follow a little later and
    // is polled for.
    EXPECT_FALSE(controller.consent());
    EXPECT_TRUE(test::spinUntil([&] { return !service->isEnabled(); }, 1s));
    // Read without waiting, so the choice must already be stored by the time the service goes off.
    EXPECT_EQ(storage->values().at("analytics_enabled"), "false");

    // A second controller over the same id store shows that the choice is read back from storage
    // and not only remembered by the controller that made it.
    AnalyticsConsentController other(ids, service, std::make_shared<NoopCrashReporter>());
    other.loadAnalyticsConsent();
    EXPECT_TRUE(test::spinUntil([&] { return !other.consent(); }, 1s));
}

// Keeps each event as its name and JSON text, in call order, without passing it on to the base
// class. The coroutine runs at once and never suspends, so an event is in the list as soon as
// logEvent returns; the tests rely on this and check the list without spinning.
class RecordingAnalytics final : public AnalyticsService {
public:
    RecordingAnalytics() : AnalyticsService({}, true) {}
    QCoro::Task<void> logEvent(QString name, Json parameters) override {
        events.push_back(name + " " + QString::fromStdString(parameters.dump()));
        co_return;
    }
    QStringList events;
};

// The observer is declared after the objects it is built from, since members are initialised in
// that order.
class ScreenTimeTest : public ::testing::Test {
protected:
    std::shared_ptr<test::FakeClock> clock = std::make_shared<test::FakeClock>();
    std::shared_ptr<RecordingAnalytics> analytics = std::make_shared<RecordingAnalytics>();
    std::shared_ptr<AppLifecycleObserver> lifecycle = std::make_shared<AppLifecycleObserver>();
    AppLifecycle source;
    ScreenTimeObserver observer{analytics, lifecycle, clock};
    void SetUp() override {
        // Moved to resumed before registering, so each test begins with the app in the foreground.
        source.moveTo(AppLifecycleState::resumed);
        lifecycle->registerWith(source);
    }
};

TEST_F(ScreenTimeTest, BackgroundEndsTheIntervalInWholeSecondsAndReturningRestartsIt) {
    observer.didReplace({"home"}, std::nullopt);
    clock->advance(2500ms);
    source.moveTo(AppLifecycleState::paused);
    // 2.5 s is cut to 2 whole seconds, not rounded to 3.
    EXPECT_EQ(analytics->events, QStringList{R"(screen_time {"screen_name":"home","seconds":2})"});

    clock->advance(60s);  // the background does not count
    source.moveTo(AppLifecycleState::resumed);
    clock->advance(900ms);
    source.moveTo(AppLifecycleState::paused);
    // 900 ms is cut to 0 seconds and sends nothing. A second event here could also mean that the
    // 60 s in the background had been counted.
    EXPECT_EQ(analytics->events.size(), 1);
    source.moveTo(AppLifecycleState::resumed);
    // One full second is enough for an event.
    clock->advance(1s);
    source.moveTo(AppLifecycleState::paused);
    EXPECT_EQ(analytics->events.size(), 2);
}

TEST_F(ScreenTimeTest, DialogsKeepTheTimingAndPoppingAPageResumesTheOneBelow) {
    observer.didReplace({"home"}, std::nullopt);
    clock->advance(3s);
    // A route without a name and with false as its second field stands for a dialog: opening and
    // closing it neither ends nor restarts the interval of home.
    observer.didPush({QString(), false}, RouteInfo{"home"});
    observer.didPop({QString(), false}, RouteInfo{"home"});
    EXPECT_TRUE(analytics->events.isEmpty());
    observer.didPush({"content-detail"}, RouteInfo{"home"});
    clock->advance(5s);
    // Closing the page reports its 5 s and starts home again from zero, so the last event says 2
    // and not 3 + 2 = 5.
    observer.didPop({"content-detail"}, RouteInfo{"home"});
    clock->advance(2s);
    source.moveTo(AppLifecycleState::paused);
    EXPECT_EQ(analytics->events, (QStringList{R"(screen_time {"screen_name":"home","seconds":3})",
                                              R"(screen_time {"screen_name":"content-detail","seconds":5})",
                                              R"(screen_time {"screen_name":"home","seconds":2})"}));
}

}  // namespace
}  // namespace brevlin
