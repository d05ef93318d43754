// Device identity and access: reading verdicts, the retry back-off, the access controller's
// checks and end requests over scripted use cases on a fake clock, the calls over the fake
// backend's device procedures (the limit, the cooldown), a long outage, and the device-limit
// screen's labels.

#include "app/core/FlavorConfig.h"
#include "app/identity/devices/DeviceAccessController.h"
#include "app/identity/devices/DeviceLimitPage.h"
#include "app/identity/devices/PlaybackAccessOverDevices.h"
#include "tests/identity/AuthFixture.h"
#include "tests/identity/DeviceFakes.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

using namespace brevlin;
using namespace brevlin::devices;
using namespace brevlin::test;

namespace {

// In microseconds, the unit of the clock readings that the outage test subtracts from each other.
constexpr int64_t kMinute = 60 * DateTime::kMicrosPerSecond;

// ---- verdicts ----------------------------------------------------------------------------------------

TEST(DeviceVerdict, ReadsEachShapeOfReply) {
    const DateTime now = DateTime::nowUtc();
    // A row without a status expects a failed result, and the other fields then go unread.
    // retryNow says that the verdict must carry a retry time equal to the `now` passed in.
    struct Case {
        const char *reply;
        std::optional<DeviceAccessStatus> status;  // none: a failed check
        size_t sessions = 0;
        bool retryNow = false;
    };
    // Only the exact text "granted" grants: a status in another case, an unknown one or none at
    // all blocks. A too_soon reply whose retry_at is absent or unreadable falls back to `now`, and
    // its active list is left out, so row four expects no sessions although one is sent. The check
    // fails rather than blocks when there is no device object, or when active is not an array of
    // objects.
    const std::vector<Case> cases = {
        {R"({"device": {"status": "granted", "active": []}})", DeviceAccessStatus::granted},
        {R"({"device": {"status": "granted"}})", DeviceAccessStatus::granted},
        {R"({"device": {"status": "too_soon"}})", DeviceAccessStatus::blocked, 0, true},
        {R"({"device": {"status": "too_soon", "retry_at": "soon", "active": [{}]}})", DeviceAccessStatus::blocked, 0, true},
        {R"({"device": {"status": "blocked", "active": [{"device_id": "a"}, {"device_id": "b"}]}})", DeviceAccessStatus::blocked, 2},
        {R"({"device": {"status": "limit"}})", DeviceAccessStatus::blocked},
        {R"({"device": {"status": "Granted"}})", DeviceAccessStatus::blocked},
        {R"({"device": {}})", DeviceAccessStatus::blocked},
        {R"({"status": "granted"})", std::nullopt},
        {R"({"device": "granted"})", std::nullopt},
        {R"({"device": {"status": "granted", "active": ["a"]}})", std::nullopt},
        {R"({"device": {"status": "granted", "active": {"device_id": "a"}}})", std::nullopt},
        {R"([])", std::nullopt},
    };
    for (const auto &c : cases) {
        const auto got = parseHeartbeatReply(*parseJson(c.reply), now);
        // This has to stop the test on a mismatch, because the lines below dereference c.status,
        // which is empty in the rows that expect a failure.
        ASSERT_EQ(got.isSuccess(), c.status.has_value()) << c.reply;
        if (!got) continue;
        EXPECT_EQ(got.value().status, *c.status) << c.reply;
        EXPECT_EQ(got.value().sessions.size(), c.sessions) << c.reply;
        EXPECT_EQ(got.value().retryAt.has_value(), c.retryNow) << c.reply;
        if (c.retryNow) {
            EXPECT_EQ(got.value().retryAt->microsSinceEpoch(), now.microsSinceEpoch());
        }
    }
    EXPECT_EQ(parseHeartbeatReply(*parseJson(R"({"status": "granted"})"), now).failure().message,
              QStringLiteral("Heartbeat response carried no device verdict"));
}

TEST(DeviceVerdict, FillsWhatASessionLacksAndConvertsTimesToLocal) {
    const DateTime now = DateTime::nowUtc();
    // An empty session object is still a session and not an error. Its id stays empty, the
    // platform becomes "mobile", the last-seen time becomes the `now` passed in, and a missing os
    // stays absent instead of being filled.
    const auto empty = parseDeviceVerdict(*parseJson(R"({"status": "blocked", "active": [{}]})"), now).value().sessions.at(0);
    EXPECT_EQ(empty.deviceId, QString());
    EXPECT_EQ(empty.platform, QStringLiteral("mobile"));
    EXPECT_FALSE(empty.os);
    EXPECT_EQ(empty.lastSeenAt.microsSinceEpoch(), now.microsSinceEpoch());
    EXPECT_FALSE(empty.lastSeenAt.isUtc());
    EXPECT_FALSE(empty.isCurrent);

    // Five minutes ahead, cut to a whole second: 1000.25 s becomes 1300 s. The comparison below
    // then holds whether or not the ISO text keeps fractions of a second.
    const DateTime inFive = DateTime::fromMicros((now.microsSinceEpoch() / 1000000 + 300) * 1000000);
    const Json reply{{"status", "too_soon"}, {"retry_at", toStd(inFive.toIso())}};
    const auto retryAt = parseDeviceVerdict(reply, now).value().retryAt;
    ASSERT_TRUE(retryAt);
    EXPECT_EQ(retryAt->microsSinceEpoch(), inFive.microsSinceEpoch());
    // The instant is unchanged but is handed out in local time, ready for display.
    EXPECT_FALSE(retryAt->isUtc());
}

TEST(DeviceVerdict, RetryDelaysGrowToAMinuteAndStayThere) {
    // The delay is 5 s doubled once per failure, so 0 to 3 give 5, 10, 20 and 40, and the 80 s due
    // at 4 is cut to 60. The counts 64 and 1 << 30 matter because an outage can last for hours:
    // doubling that often would overflow, so the count has to be bounded before the delay is
    // worked out.
    const std::vector<std::pair<int, int>> cases = {{0, 5}, {1, 10}, {2, 20}, {3, 40}, {4, 60}, {19, 60}, {64, 60}, {1 << 30, 60}};
    for (const auto &[failures, seconds] : cases)
        EXPECT_EQ(deviceCheckRetryDelay(failures), std::chrono::seconds(seconds)) << failures;
}

// ---- the controller over scripted use cases ----------------------------------------------------------

class DeviceAccessChecks : public ::testing::Test {
protected:
    // Both scripts grant by default, so a test replaces only the answers it is about, and does so
    // before the call that is to receive them.
    void SetUp() override {
        sessions->checkAnswers = {verdict(DeviceAccessStatus::granted)};
        sessions->endAnswers = {verdict(DeviceAccessStatus::granted)};
    }
    // The controller goes first, while the fixture is whole: it holds a raw pointer to auth, and
    // its sign-in callback captures this fixture.
    void TearDown() override {
        controller.reset();
    }
    // Kept out of SetUp so that a test can script answers or publish an auth event before the
    // controller exists.
    void build() {
        DeviceAccessController::Deps d;
        auto logger = std::make_shared<AppLogger>();
        d.checkUseCase = std::make_shared<CheckDeviceAccess>(sessions, logger);
        d.endUseCase = std::make_shared<EndDeviceSession>(sessions, logger);
        d.authEvents = &auth;
        // The flag is read at each call and not when the controller is built, so a test can sign
        // the user out halfway by changing signedIn. The counter shows how often the controller
        // asked.
        d.authStatusCheck = [this]() -> QCoro::Task<Result<bool>> {
            ++authChecks;
            co_return Result<bool>::success(signedIn);
        };
        d.clock = clock;
        d.followLifecycle = false;
        controller = std::make_unique<DeviceAccessController>(std::move(d));
    }
    // Publishing starts the first check, and the short spin lets the event loop finish it, so
    // callers may read the state straight after this returns.
    void signIn() {
        auth.publish(AuthStateChange{AuthEvent::signedIn, BackendSession{QStringLiteral("token")}});
        spin(std::chrono::milliseconds(5));
    }
    // Only the fake clock moves by the given seconds; the 5 ms are real time for the work that
    // came due. Jumping 600 s therefore costs a test no more than jumping one.
    void advance(int seconds) {
        clock->advance(std::chrono::seconds(seconds));
        spin(std::chrono::milliseconds(5));
    }
    DeviceAccessStatus status() const { return controller->state().access.status; }

    test::LogCapture log;
    std::shared_ptr<ScriptedDeviceSessions> sessions = std::make_shared<ScriptedDeviceSessions>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(DateTime::nowUtc());
    Broadcast<AuthStateChange> auth{true};
    std::unique_ptr<DeviceAccessController> controller;
    bool signedIn = true;
    int authChecks = 0;
};

TEST_F(DeviceAccessChecks, ASignedInUserIsCheckedAtOnceThenEveryTwoMinutes) {
    auth.publish(AuthStateChange{AuthEvent::initialSession, BackendSession{QStringLiteral("token")}});
    build();  // the latest event reaches a new controller first
    spin(std::chrono::milliseconds(5));
    EXPECT_EQ(sessions->checks, 1);
    EXPECT_EQ(status(), DeviceAccessStatus::granted);
    // Stopping at 119 s and then adding one second pins the period from both sides: a shorter one
    // would already show a second check here, a longer one would miss it below.
    advance(119);
    EXPECT_EQ(sessions->checks, 1);
    advance(1);
    EXPECT_EQ(sessions->checks, 2);
}

TEST_F(DeviceAccessChecks, UnforcedChecksSkipWithinNinetySecondsAndShareTheRunningOne) {
    build();
    signIn();
    // One second short of the 90 s window, so the unforced check is skipped. The next second
    // reaches 90, where a check may run again, still ahead of the periodic one at 120 s.
    advance(89);
    runTask(controller->check());
    EXPECT_EQ(sessions->checks, 1) << "89 s after a success";
    advance(1);
    // With hold set, the scripted answer waits for release, which keeps the first check running
    // while the second is asked for. Both calls are made before either is awaited; awaiting the
    // first here would never finish.
    sessions->hold = true;
    auto first = controller->check();
    auto second = controller->check();
    EXPECT_EQ(sessions->checks, 2) << "a resume while a check runs shares it";
    sessions->release.complete();
    runTask(std::move(first));
    runTask(std::move(second));
    EXPECT_EQ(sessions->checks, 2);
}

TEST_F(DeviceAccessChecks, FailuresRetryWithAGrowingDelayAndASuccessStartsOver) {
    // Three failures, then a success that resets the count, then one more failure. The first four
    // checks fall at 0, 5, 15 and 35 s, all before the periodic check at 120 s, so the retry timer
    // alone accounts for them.
    sessions->checkAnswers = {failed(), failed(), failed(), verdict(DeviceAccessStatus::blocked), failed()};
    build();
    signIn();
    EXPECT_EQ(sessions->checks, 1);
    EXPECT_EQ(status(), DeviceAccessStatus::unknown) << "a failure keeps the last state";
    for (int wait : {5, 10, 20}) {
        advance(wait - 1);
        // The count is taken one second before the retry is due. A retry that came early would
        // already be included, and the expected increase would then be missing.
        const int before = sessions->checks;
        advance(1);
        EXPECT_EQ(sessions->checks, before + 1) << "retry after " << wait << " s";
    }
    EXPECT_EQ(status(), DeviceAccessStatus::blocked);
    EXPECT_EQ(controller->failureCount(), 0);
    // Forced, because the success just before is 0 s old and an unforced check would be skipped.
    runTask(controller->check(true));
    EXPECT_EQ(controller->failureCount(), 1);
    const int before = sessions->checks;
    advance(5);
    EXPECT_EQ(sessions->checks, before + 1) << "the first retry after a success waits 5 s again";
    // Three failures before the success, the forced one and its retry make five. The retry is the
    // sixth check of a script with five answers and has to fail as well for this number to hold.
    EXPECT_EQ(authChecks, 5) << "every failure asks whether the user is still signed in";
}

TEST_F(DeviceAccessChecks, AFailedCheckOfASignedOutUserResetsAndStops) {
    // The first answer is blocked so that the reset shows: a plain failure would leave blocked in
    // place, while a reset returns to unknown.
    sessions->checkAnswers = {verdict(DeviceAccessStatus::blocked), failed()};
    build();
    signIn();
    signedIn = false;
    runTask(controller->check(true));
    EXPECT_EQ(status(), DeviceAccessStatus::unknown);
    EXPECT_FALSE(controller->isStarted());
    const int before = sessions->checks;
    // Long enough for a 5 s retry and for five periods of two minutes, so either timer left
    // running would be noticed.
    advance(600);
    EXPECT_EQ(sessions->checks, before) << "no retry, no periodic check after the reset";
}

TEST_F(DeviceAccessChecks, AnswersOfASessionThatEndedAreDropped) {
    build();
    signIn();
    sessions->checkAnswers = {verdict(DeviceAccessStatus::blocked)};
    sessions->hold = true;
    auto pending = controller->check(true);
    // The sign-out has to arrive while the check is still held. Its blocked answer then comes back
    // after the reset and must not overwrite unknown, since it belongs to the session that ended.
    auth.publish(AuthStateChange{AuthEvent::signedOut, std::nullopt});
    sessions->release.complete();
    runTask(std::move(pending));
    EXPECT_EQ(status(), DeviceAccessStatus::unknown);
    EXPECT_FALSE(controller->isStarted());
    sessions->hold = false;
    const int before = sessions->checks;
    advance(300);
    EXPECT_EQ(sessions->checks, before);
}

TEST_F(DeviceAccessChecks, OnlySessionEventsMoveTheController) {
    build();
    signIn();
    // Sets a state without a request. Blocked differs both from the granted answer of a new check
    // and from the unknown of a reset, so either reaction to the next two events would show.
    controller->applyVerdict(verdict(DeviceAccessStatus::blocked).value());
    auth.publish(AuthStateChange{AuthEvent::tokenRefreshed, BackendSession{QStringLiteral("t2")}});
    auth.publish(AuthStateChange{AuthEvent::passwordRecovery, BackendSession{QStringLiteral("t2")}});
    EXPECT_EQ(status(), DeviceAccessStatus::blocked);
    // An initial event without a session counts as signed out. The state is read with no spin in
    // between, so the reset has to happen while the event is being published.
    auth.publish(AuthStateChange{AuthEvent::initialSession, std::nullopt});
    EXPECT_EQ(status(), DeviceAccessStatus::unknown);
    EXPECT_FALSE(controller->isStarted());
    controller->applyVerdict(verdict(DeviceAccessStatus::blocked).value());
    EXPECT_EQ(status(), DeviceAccessStatus::unknown) << "a verdict while stopped";
}

TEST_F(DeviceAccessChecks, OneEndRequestAtATime) {
    sessions->checkAnswers = {verdict(DeviceAccessStatus::blocked, {QStringLiteral("tv"), QStringLiteral("phone")})};
    build();
    signIn();
    sessions->hold = true;
    auto first = controller->endSession(QStringLiteral("tv"));
    EXPECT_EQ(controller->state().endingDeviceId, QStringLiteral("tv"));
    // This returns although hold is still set, which shows that the second call neither sends a
    // request nor waits for the first. It is dropped, not queued: only "tv" appears among the
    // ends.
    runTask(controller->endSession(QStringLiteral("phone")));
    sessions->release.complete();
    runTask(std::move(first));
    EXPECT_EQ(sessions->ends, QStringList{QStringLiteral("tv")});
    EXPECT_EQ(status(), DeviceAccessStatus::granted);
    EXPECT_FALSE(controller->state().endingDeviceId);
}

TEST_F(DeviceAccessChecks, EndAnswersKeepOrReplaceTheVerdict) {
    const DateTime retryAt = DateTime::nowUtc().addSeconds(300).toLocal();
    sessions->checkAnswers = {verdict(DeviceAccessStatus::blocked, {QStringLiteral("tv")})};
    // The three answers take the three paths in turn. A refusal with a retry time keeps the
    // session list and sets tooSoonUntil, a failure changes neither, and a grant replaces the
    // verdict and clears the time.
    sessions->endAnswers = {verdict(DeviceAccessStatus::blocked, {}, retryAt), failed(), verdict(DeviceAccessStatus::granted)};
    build();
    signIn();
    runTask(controller->endSession(QStringLiteral("tv")));
    EXPECT_EQ(status(), DeviceAccessStatus::blocked);
    EXPECT_EQ(controller->state().access.sessions.size(), 1u) << "a refused end keeps the list";
    EXPECT_EQ(controller->state().tooSoonUntil, retryAt);
    runTask(controller->endSession(QStringLiteral("tv")));
    EXPECT_FALSE(controller->state().endingDeviceId) << "a failed end only clears the running one";
    EXPECT_EQ(controller->state().tooSoonUntil, retryAt);
    runTask(controller->endSession(QStringLiteral("tv")));
    EXPECT_EQ(status(), DeviceAccessStatus::granted);
    EXPECT_FALSE(controller->state().tooSoonUntil);
}

// ---- over the fake backend --------------------------------------------------------------------------

class DevicesOverBackend : public AuthFixture {
protected:
    void SetUp() override {
        AuthFixture::SetUp();
        FlavorConfig::initialize();
        signInAs(kAnnEmail, kAnnPassword);
        // The data source asks for the client at each use instead of holding a copy. The id
        // storage is shared with the test, which can then look up the id that the requests carry.
        source = std::make_shared<DeviceSessionDataSource>([this] { return client; }, std::make_shared<DeviceIdProvider>(ids), clock);
        repository = std::make_shared<DeviceSessionRepository>(source, logger);
    }
    // The controller listens to the client's auth events through a raw pointer, so it is destroyed
    // before the base fixture is torn down.
    void TearDown() override {
        controller.reset();
        FlavorConfig::TEST_reset();
        AuthFixture::TearDown();
    }
    // Adds rows for the signed-in user under the ids other-1, other-2 and so on, which tests use
    // to name the device to stop. They are stamped with the backend's time, not the fake clock's.
    void otherDevicesInUse(int count) {
        for (int i = 1; i <= count; ++i)
            fake.seedRow(QStringLiteral("device_sessions"),
                         Json{{"user_id", toStd(ann)}, {"device_id", "other-" + std::to_string(i)}, {"platform", "tv"},
                              {"os", "android"}, {"last_seen_at", toStd(FakeBackend::nowIso())}});
    }
    // Collects the bodies of the calls whose path ends in the procedure name. An unreadable body
    // becomes an empty value instead of being skipped, so an index still matches the position of
    // the call.
    std::vector<Json> bodies(const char *procedure) const {
        std::vector<Json> out;
        for (const auto &r : fake.requests())
            if (r.path().endsWith(QLatin1String(procedure))) out.push_back(parseJson(r.body).value_or(Json()));
        return out;
    }
    // With `realAuthCheck`, a failed check asks the auth stack as the program does.
    void buildController(bool realAuthCheck = false) {
        DeviceAccessController::Deps d;
        d.checkUseCase = std::make_shared<CheckDeviceAccess>(repository, logger);
        d.endUseCase = std::make_shared<EndDeviceSession>(repository, logger);
        d.authEvents = &client->authChanges();
        d.authStatusCheck = []() -> QCoro::Task<Result<bool>> { co_return Result<bool>::success(true); };
        if (realAuthCheck) d.authStatusCheck = [this] { return service->checkAuthStatus(false); };
        d.clock = clock;
        d.followLifecycle = false;
        controller = std::make_unique<DeviceAccessController>(std::move(d));
    }

    std::shared_ptr<MemoryProtectedStorage> ids = std::make_shared<MemoryProtectedStorage>();
    std::shared_ptr<DeviceSessionDataSource> source;
    std::shared_ptr<DeviceSessionRepository> repository;
    std::unique_ptr<DeviceAccessController> controller;
};

TEST_F(DevicesOverBackend, TheHeartbeatSendsThisInstallationAndItsPlatform) {
    const auto granted = runTask(repository->check());
    ASSERT_TRUE(granted.isSuccess());
    EXPECT_EQ(granted.value().status, DeviceAccessStatus::granted);
    const QString id = ids->values().at(DeviceIdProvider::kStorageKey);
    EXPECT_EQ(granted.value().sessions.at(0).deviceId, id);
    EXPECT_TRUE(granted.value().sessions.at(0).isCurrent);
    // Comparing the whole body also catches a parameter that was added or left out, which checks
    // of single fields would miss.
    EXPECT_EQ(toJsonBytes(bodies("report_watch_heartbeat").at(0)),
              toJsonBytes(Json{{"p_device_id", toStd(id)}, {"p_platform", "desktop"}, {"p_playing", false}, {"p_os", "linux"}}));
    runTask(repository->check(true));
    EXPECT_EQ(bodies("report_watch_heartbeat").at(1).value("p_playing", false), true);
}

TEST_F(DevicesOverBackend, TheLimitBlocksAndStoppingAnotherDeviceFreesAPlace) {
    // Two other devices fill the limit, so this one is refused, and the list it gets names only
    // those two.
    otherDevicesInUse(2);
    const auto blocked = runTask(repository->check());
    ASSERT_TRUE(blocked.isSuccess());
    EXPECT_EQ(blocked.value().status, DeviceAccessStatus::blocked);
    EXPECT_EQ(blocked.value().sessions.size(), 2u);
    EXPECT_EQ(blocked.value().sessions.at(0).platform, QStringLiteral("tv"));

    const auto freed = runTask(repository->endSession(QStringLiteral("other-1")));
    ASSERT_TRUE(freed.isSuccess());
    EXPECT_EQ(freed.value().status, DeviceAccessStatus::granted);
    EXPECT_EQ(bodies("end_device_session").at(0).value("p_target_device_id", ""), "other-1");

    // The second stop follows at once and meets the cooldown. The answer is a successful result
    // with a blocked verdict and a retry time, not a failure. The bound of 100 s is only a floor,
    // which leaves room for the time the test itself takes.
    const auto tooSoon = runTask(repository->endSession(QStringLiteral("other-2")));
    ASSERT_TRUE(tooSoon.isSuccess());
    EXPECT_EQ(tooSoon.value().status, DeviceAccessStatus::blocked);
    ASSERT_TRUE(tooSoon.value().retryAt);
    EXPECT_GT(tooSoon.value().retryAt->microsSinceEpoch(), DateTime::nowUtc().microsSinceEpoch() + 100 * DateTime::kMicrosPerSecond);
}

TEST_F(DevicesOverBackend, FailuresBecomeTheTextsTheScreensShow) {
    fake.failNext(500, Json{{"message", "boom"}}, QStringLiteral("/rest/v1/rpc/report_watch_heartbeat"));
    const auto down = runTask(repository->check());
    ASSERT_FALSE(down.isSuccess());
    EXPECT_EQ(down.failure().message, QStringLiteral("Failed to check device access"));
    EXPECT_TRUE(logged(QStringLiteral("[@DeviceSessionRepository] Failed to check device access: ")));

    // A reply that succeeds over HTTP but lacks the device object counts as a failed check too.
    // This handler stays in place, so the single server error above had to come first.
    fake.setRpc(QStringLiteral("report_watch_heartbeat"), [](const FakeCall &) { return FakeReply::ok(Json{{"ok", true}}); });
    EXPECT_FALSE(runTask(repository->check()).isSuccess());
    EXPECT_TRUE(logged(QStringLiteral("Heartbeat response carried no device verdict")));

    runTask(client->signOut());
    const auto signedOut = runTask(repository->endSession(QStringLiteral("x")));
    EXPECT_EQ(signedOut.failure().message, QStringLiteral("You need to sign in"));
}

TEST_F(DevicesOverBackend, AnOutageOfHoursRetriesEveryMinuteAndRecovers) {
    // Taken before the handler is replaced, because the new one passes calls on to it whenever the
    // backend is up.
    const FakeHandler heartbeat = fake.rpc(QStringLiteral("report_watch_heartbeat"));
    std::vector<int64_t> attempts;
    bool down = false;
    fake.setRpc(QStringLiteral("report_watch_heartbeat"), [&](const FakeCall &c) {
        // Attempts are recorded in fake time, whether they are answered or refused, so the gaps
        // below measure the controller's schedule and not the speed of the test.
        attempts.push_back(clock->monotonicMicros());
        return down ? FakeReply::error(503, QStringLiteral("unavailable")) : heartbeat(c);
    });
    buildController();
    ASSERT_TRUE(spinUntil([&] { return controller->state().access.status == DeviceAccessStatus::granted; }));
    down = true;
    // Three hours in steps of five seconds, each step's request answered before the next.
    for (int step = 0; step < 3 * 3600 / 5; ++step) {
        clock->advance(std::chrono::seconds(5));
        const size_t seen = attempts.size();
        spinUntil([&] { return attempts.size() == seen || !controller->isChecking(); }, std::chrono::milliseconds(500));
        // Without this wait the fake clock would run ahead of a request still in flight, and the
        // gaps between attempts would come out too long.
        spinUntil([&] { return !controller->isChecking(); }, std::chrono::seconds(2));
    }
    EXPECT_EQ(controller->state().access.status, DeviceAccessStatus::granted) << "the last verdict stays";
    // Three hours with a retry each minute make about 180 failures; 150 leaves room for the first,
    // differently spaced ones.
    EXPECT_GT(controller->failureCount(), 150);
    int64_t longest = 0;
    // Starts at 2 to leave out the gap between the first two attempts: that is the normal
    // two-minute period after a success, longer than the limit checked next.
    for (size_t i = 2; i < attempts.size(); ++i) longest = std::max(longest, attempts[i] - attempts[i - 1]);
    // The clock moves in steps of five seconds, so a retry may be seen up to one step late: 65 s
    // at most.
    EXPECT_LE(longest, kMinute + 5 * DateTime::kMicrosPerSecond);
    // 180 minutes at two requests a minute give 360, the ceiling for both timers together.
    EXPECT_LT(attempts.size(), size_t(3 * 60 * 2)) << "the retry and the periodic check, no more";

    down = false;
    // The longest retry delay is 60 s, so a single jump of that size makes the next attempt due
    // however many failures came before.
    clock->advance(std::chrono::seconds(60));
    ASSERT_TRUE(spinUntil([&] { return controller->failureCount() == 0; }));
}

// A failed device check asks whether the user is still signed in; a backend that answers that
// with a server error or a rate limit has not refused the session.
TEST_F(DevicesOverBackend, AServerHiccupAfterAFailedCheckKeepsTheUserAndTheirData) {
    buildController(true);
    ASSERT_TRUE(spinUntil([&] { return controller->state().access.status == DeviceAccessStatus::granted; }));
    runTask(service->currentUser());
    for (int status : {503, 429}) {
        SCOPED_TRACE(status);
        // Each round needs both failures. The first makes the device check fail, which leads the
        // controller to ask about the sign-in; with the access tokens expired, that question needs
        // the token endpoint, which then answers with the same status.
        fake.failNext(status, Json{{"message", "unavailable"}}, QStringLiteral("/rest/v1/rpc/report_watch_heartbeat"));
        fake.expireAccessTokensOf(ann);
        fake.failNext(status, Json{{"msg", "unavailable"}}, QStringLiteral("/auth/v1/token"));
        runTask(controller->check(true));
        EXPECT_TRUE(client->currentSession());
        EXPECT_EQ(controller->state().access.status, DeviceAccessStatus::granted) << "the last verdict stays";
        EXPECT_TRUE(controller->isStarted());
        EXPECT_EQ(value("user_id"), ann);
    }
    // An untouched store shows that neither round was treated as a sign-out, which would have
    // cleared the user's local data.
    EXPECT_TRUE(localData->ownerBoxes.isEmpty());
    EXPECT_EQ(localData->catalogueClears, 0);
}

TEST_F(DevicesOverBackend, ThePlaybackReportFeedsTheSharedState) {
    otherDevicesInUse(2);
    buildController();
    ASSERT_TRUE(spinUntil([&] { return controller->state().access.status == DeviceAccessStatus::blocked; }));
    runTask(controller->endSession(QStringLiteral("other-2")));
    EXPECT_EQ(controller->state().access.status, DeviceAccessStatus::granted);
    // The deleter does nothing because the fixture's unique_ptr still owns the controller. The
    // gate is a local, so it is gone before TearDown destroys what it points at.
    PlaybackAccessOverDevices gate(std::make_shared<ReportPlaybackHeartbeat>(repository, logger), std::shared_ptr<DeviceAccessController>(controller.get(), [](auto *) {}),
                                   [] { return true; });
    const auto report = runTask(gate.reportPlaying());
    ASSERT_TRUE(report.isSuccess());
    // The result holds an optional, so success alone does not mean there is an access answer to
    // read.
    ASSERT_TRUE(report.value());
    EXPECT_FALSE(report.value()->blocked);
    // With other-2 stopped, the two are other-1 and this device.
    EXPECT_EQ(controller->state().access.sessions.size(), 2u) << "the report's active devices reach the state";
}

// ---- the device-limit screen's texts ----------------------------------------------------------------

TEST(DeviceLimitLabels, PlatformLabelsFollowOsThenPlatform) {
    struct Case {
        const char *platform;
        std::optional<const char *> os;
        const char *label;
        const char *icon;
    };
    // A known os decides the label whatever the platform: mobile with windows gets the windows
    // label. Matching is exact, so "Windows" and the unlisted "linux" fall back to the platform,
    // and an unknown platform such as "watch" counts as mobile. The icon follows the platform
    // alone, which is why mobile with windows still shows a smartphone.
    const std::vector<Case> cases = {
        {"mobile", "windows", "device_limit_platform_windows", "smartphone"},
        {"desktop", "Windows", "device_limit_platform_desktop", "desktop_windows"},
        {"tv", "android", "device_limit_platform_android", "tv"},
        {"mobile", "ios", "device_limit_platform_ios", "smartphone"},
        {"desktop", "macos", "device_limit_platform_macos", "desktop_windows"},
        {"tv", std::nullopt, "device_limit_platform_tv", "tv"},
        {"desktop", "linux", "device_limit_platform_desktop", "desktop_windows"},
        {"watch", std::nullopt, "device_limit_platform_mobile", "smartphone"},
    };
    for (const auto &c : cases) {
        DeviceSession s{QStringLiteral("x"), QString::fromLatin1(c.platform)};
        if (c.os) s.os = QString::fromLatin1(*c.os);
        EXPECT_EQ(devicePlatformLabelKey(s).toStdString(), c.label) << c.platform;
        EXPECT_EQ(devicePlatformIcon(s).toStdString(), c.icon) << c.platform;
    }
}

TEST(DeviceLimitLabels, LastSeenInWholeMinutesAndHours) {
    const DateTime now = DateTime::nowUtc().toLocal();
    // Units are cut, never rounded up: 3599 s is 59 minutes, and 150 minutes are 2 hours. Hours
    // are the largest unit, so 50 h 59 min reads as 50. A time in the future, here -600, counts as
    // now, as when another device's clock runs ahead.
    const std::vector<std::tuple<int64_t, const char *, std::optional<int64_t>>> cases = {
        {30, "device_limit_seen_now", std::nullopt},
        {-600, "device_limit_seen_now", std::nullopt},
        {59 * 60 + 59, "device_limit_seen_minutes", 59},
        {60, "device_limit_seen_minutes", 1},
        {60 * 60, "device_limit_seen_hours", 1},
        {150 * 60, "device_limit_seen_hours", 2},
        {50 * 3600 + 59 * 60, "device_limit_seen_hours", 50},
    };
    for (const auto &[ago, key, n] : cases) {
        const auto got = deviceLastSeenText(now.addSeconds(-ago), now);
        EXPECT_EQ(got.key.toStdString(), key) << ago;
        EXPECT_EQ(got.n, n) << ago;
    }
    // Seconds are dropped and both parts are padded to two digits, so 9:05:07 becomes 09:05.
    EXPECT_EQ(deviceTooSoonTime(DateTime::fromFields({2026, 3, 4, 9, 5, 7}, false).value()), QStringLiteral("09:05"));
}

}  // namespace
