// The reachability probe against a local server, and the monitor's decisions with scripted
// interfaces, a scripted probe and a fake clock.

#include "app/frame/connectivity/ConnectivityController.h"
#include "app/frame/connectivity/ConnectivityMonitor.h"
#include "app/frame/connectivity/ReachabilityProbe.h"
#include "app/frame/lifecycle/AppLifecycle.h"
#include "tests/support/Coro.h"
#include "tests/support/FakeClock.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/ScriptedInterfaces.h"

#include <gtest/gtest.h>

namespace brevlin {
namespace {

using namespace std::chrono_literals;

TEST(ReachabilityProbeTest, AnyResponseCountsAndOnlyAllFailuresMeanUnreachable) {
    // Only one path answers, and with 401; the others hang. A positive result therefore needs both
    // rules: an error status counts as a response, and one answering target is enough.
    test::LocalHttpServer server([](const test::HttpRequestSeen &r) {
        if (r.path() == "/rest/v1/") return test::HttpReply::text("", "text/plain", 401);
        test::HttpReply hang;
        hang.hang = true;
        return hang;
    });
    const QUrl base = server.url("/");
    ReachabilityProbe probe(ReachabilityProbe::backendTargets(base), 300ms);
    // The first target is one of the hanging ones, so the success below comes from another.
    EXPECT_EQ(probe.targets()[0].path(), "/auth/v1/health");
    EXPECT_TRUE(test::runTask(probe.check()));
    EXPECT_EQ(server.requests().last().method, "HEAD");

    server.setHandler([](const test::HttpRequestSeen &) {
        test::HttpReply hang;
        hang.hang = true;
        return hang;
    });
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(test::runTask(probe.check()));
    // Failure may be reported only once the 300 ms limit has run out; the lower bound leaves some
    // slack for timer precision.
    EXPECT_GE(t.elapsed(), 250);

    EXPECT_TRUE(test::runTask(ReachabilityProbe({}).check()));  // no backend configured
}

using test::ScriptedInterfaces;

// Drives a monitor whose probes stay open until answered. Probes are numbered from 0 in the order
// they start, so a test can answer overlapping ones in any order.
class MonitorTest : public ::testing::Test {
protected:
    // Every probe waits for the test to answer it.
    QCoro::Task<bool> probe() {
        ++probes;
        // The gate is shared because both the waiting coroutine and the pending list hold it.
        auto gate = std::make_shared<std::pair<Completion, bool>>();
        pending.push_back(gate);
        co_await gate->first;
        co_return gate->second;
    }
    void answer(size_t index, bool value) {
        // The value is set before completing, since the coroutine reads it as soon as it resumes.
        pending.at(index)->second = value;
        pending.at(index)->first.complete();
        test::spin(5ms);
    }

    std::shared_ptr<test::FakeClock> clock = std::make_shared<test::FakeClock>();
    std::shared_ptr<ScriptedInterfaces> interfaces = std::make_shared<ScriptedInterfaces>();
    std::vector<std::shared_ptr<std::pair<Completion, bool>>> pending;
    int probes = 0;
    ConnectivityMonitor monitor{[this] { return probe(); }, interfaces, clock};
    std::vector<bool> published;
    // Declared last and so destroyed first: the listener is gone before the list it fills and the
    // monitor it follows.
    Subscription sub = monitor.onlineStream().listen([this](const bool &v) { published.push_back(v); });
};

TEST_F(MonitorTest, UnansweredProbeGoesOfflineAndRetriesEvery15Seconds) {
    // The task is not awaited, because it cannot finish before the probe is answered below.
    monitor.check();
    answer(0, false);
    EXPECT_EQ(published, std::vector<bool>{false});
    EXPECT_TRUE(monitor.retryPending());

    // 14999 ms is one short of the retry; the next millisecond starts the second probe.
    clock->advance(14999ms);
    EXPECT_EQ(probes, 1);
    clock->advance(1ms);
    EXPECT_EQ(probes, 2);
    answer(1, true);
    EXPECT_EQ(published, (std::vector<bool>{false, true}));
    EXPECT_FALSE(monitor.retryPending());
}

TEST_F(MonitorTest, NoInterfaceUpIsOfflineWithoutProbeOrTimerUntilOneComesUp) {
    interfaces->kinds = std::vector<InterfaceKind>{InterfaceKind::none};
    // This check can be awaited, as with no interface up it ends without a probe.
    test::runTask(monitor.check());
    EXPECT_EQ(published, std::vector<bool>{false});
    EXPECT_EQ(probes, 0);
    EXPECT_FALSE(monitor.retryPending());

    interfaces->change({InterfaceKind::ethernet});
    interfaces->change({InterfaceKind::ethernet});  // the same list again counts once
    EXPECT_EQ(probes, 1);
    answer(0, true);
    EXPECT_EQ(published, (std::vector<bool>{false, true}));
}

TEST_F(MonitorTest, OnlyTheNewestOfOverlappingChecksPublishes) {
    // Two different lists start two checks, the second while the first still waits for its probe.
    interfaces->change({InterfaceKind::wifi});
    interfaces->change({InterfaceKind::mobile});
    ASSERT_EQ(probes, 2);
    answer(1, true);  // the newer check: still online, nothing to publish
    answer(0, false);  // the stale one changes nothing and schedules nothing
    EXPECT_TRUE(published.empty());
    EXPECT_TRUE(monitor.online());
    EXPECT_FALSE(monitor.retryPending());
}

TEST_F(MonitorTest, FailedInterfaceQueryAssumesUpAndLetsTheProbeDecide) {
    // An unset list makes the interface query fail, which differs from a list reporting that
    // nothing is up: here a probe still runs.
    interfaces->kinds.reset();
    monitor.check();
    EXPECT_EQ(probes, 1);
    answer(0, false);
    EXPECT_EQ(published, std::vector<bool>{false});
    EXPECT_TRUE(monitor.retryPending());
}

TEST_F(MonitorTest, ControllerChecksAtCreationAndOnEveryResume) {
    AppLifecycle::instance().TEST_reset();
    AppLifecycle::instance().moveTo(AppLifecycleState::resumed);
    // The monitor is a fixture member, so the shared pointer gets a deleter that does nothing.
    ConnectivityController controller(std::shared_ptr<ConnectivityMonitor>(&monitor, [](auto *) {}));
    std::vector<ConnectivityState> previous;
    QObject::connect(&controller, &ConnectivityController::stateChanged,
                     [&](ConnectivityState p) { previous.push_back(p); });
    EXPECT_EQ(probes, 1);
    answer(0, false);
    EXPECT_FALSE(controller.online());
    ASSERT_EQ(previous.size(), 1u);
    // The signal carries the state before the change, which shows that the controller starts out
    // online.
    EXPECT_TRUE(previous[0].online);

    AppLifecycle::instance().moveTo(AppLifecycleState::paused);
    AppLifecycle::instance().moveTo(AppLifecycleState::resumed);
    EXPECT_EQ(probes, 2);
    // Closed while the second probe is open, whose positive answer would otherwise turn the
    // controller online again.
    controller.close();
    answer(1, true);
    EXPECT_FALSE(controller.online());  // closed: nothing more is emitted
    AppLifecycle::instance().TEST_reset();
}

}  // namespace
}  // namespace brevlin
