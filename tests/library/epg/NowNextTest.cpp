/*
 * Pins down how guide times are judged, in which order queued fetches start, and what the now/next
 * controller stores and when it asks the guide again. The scheduler tests hand in tasks that wait
 * on a gate, so the test decides when each one ends, while a fake clock decides when the next may
 * start. The controller tests send requests through the same scheduling to a fake guide and
 * account. A further start therefore needs both a free slot and a clock moved 400 ms past the last
 * start.
 */
#include "app/core/Async.h"
#include "app/library/epg/GuideTimes.h"
#include "app/library/epg/NowNextController.h"
#include "tests/library/epg/GuideFakes.h"
#include "tests/support/Coro.h"
#include "tests/support/FakeClock.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

using namespace brevlin;
using namespace brevlin::test;
using namespace std::chrono_literals;

namespace {

// 2024-03-05 10:00:00 UTC.
const DateTime kTen = DateTime::fromMicros(1'709'632'800LL * DateTime::kMicrosPerSecond);

// Times are minutes from kTen and may be negative: (-20 * 60, 90) runs from 14:00 the day before
// to 11:30. Without endMinutes the endTime stays empty, which is not the same as a zero length.
EpgProgram programme(const char *title, int64_t startMinutes, std::optional<int64_t> endMinutes) {
    EpgProgram p;
    p.title = QString::fromLatin1(title);
    p.startTime = kTen.addSeconds(startMinutes * 60);
    if (endMinutes) p.endTime = kTen.addSeconds(*endMinutes * 60);
    return p;
}

QStringList nowNextTitles(const QList<EpgProgram> &list) {
    QStringList out;
    for (const auto &p : list) out << p.title.value_or("");
    return out;
}

}  // namespace

TEST(GuideTimes, RelevanceOnNowAndProgress) {
    // Seen from 10:30: "ended" stopped at 10:00 and falls out, "tomorrow+1h" starts 24.5 hours
    // ahead and falls out, "in 23h" starts 22.5 hours ahead and stays. The input is out of order,
    // so the expected list also shows the sort by start.
    const QList<EpgProgram> guide = {
        programme("tomorrow+1h", 25 * 60, 26 * 60),  programme("second", 60, 120),   programme("first", 0, 60),
        programme("since yesterday", -20 * 60, 90),   programme("ended", -60, 0),     programme("no end", 30, std::nullopt),
        programme("in 23h", 23 * 60, 24 * 60),
    };
    EXPECT_EQ(nowNextTitles(pruneOldNowNext(guide, kTen.addSeconds(30 * 60))),
              (QStringList{"since yesterday", "first", "no end", "second", "in 23h"}));

    struct Case {
        const char *name;
        EpgProgram p;
        int64_t atMinutes;
        bool on;
        std::optional<double> progress;
    };
    // The start counts as on and the end does not, so of two programmes that touch just the later
    // one is on at the join. Progress is elapsed over length, 30 / 60 = 0.5.
    const Case cases[] = {
        {"half way", programme("a", 0, 60), 30, true, 0.5},
        {"at its start", programme("a", 0, 60), 0, true, 0.0},
        {"at its end", programme("a", 0, 60), 60, false, std::nullopt},
        {"before", programme("a", 0, 60), -1, false, std::nullopt},
        {"no end", programme("a", 0, std::nullopt), 10, false, std::nullopt},
        {"zero length", programme("a", 0, 0), 0, false, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const DateTime at = kTen.addSeconds(c.atMinutes * 60);
        EXPECT_EQ(isProgrammeOn(c.p, at), c.on);
        EXPECT_EQ(programmeProgress(c.p, at), c.progress);
    }
    EpgProgram instant = programme("a", 0, std::nullopt);
    instant.endTime = instant.startTime->addMicros(500'000);
    EXPECT_EQ(programmeProgress(instant, instant.startTime->addMicros(100)), std::nullopt) << "under a whole second";
    EXPECT_EQ(programmeTimeRange(EpgProgram{}), "");
}

// ---- scheduler ----------------------------------------------------------------------------------

class SchedulerTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    EpgNowNextScheduler scheduler{clock};
    QStringList started;
    std::map<QString, Completion> gates;

    // A task that records its start and ends when the test opens its gate.
    EpgNowNextScheduler::Task task(const QString &key) {
        // Both captures are used before the await, and the gate is copied into the coroutine's own
        // frame. Resuming therefore needs neither this closure nor the map entry to be alive; a
        // capture read after the await would.
        return [this, key]() -> QCoro::Task<void> {
            started << key;
            Completion gate = gates[key];
            co_await gate;
        };
    }
    void finish(const QString &key) {
        gates[key].complete();
        spin(5ms);
    }
    void TearDown() override {
        for (auto &[_, gate] : gates) gate.complete();  // no task is left suspended
        spin(5ms);
    }
};

TEST_F(SchedulerTest, BackgroundRunsOneAtATimeOldestFirstAndDropsOverflow) {
    // Key 0 leaves the queue by starting, 1 to 60 fill it, and 61 to 69 are turned away: a full
    // background queue refuses newcomers.
    for (int i = 0; i < 70; ++i) scheduler.enqueueBackground(QString::number(i), task(QString::number(i)));
    EXPECT_EQ(started, QStringList{"0"}) << "the first starts at once";
    EXPECT_EQ(scheduler.backgroundKeys().size(), 60);
    EXPECT_EQ(scheduler.backgroundKeys().back(), "60") << "keys past 60 waiting are dropped";

    finish("0");
    EXPECT_EQ(started.size(), 1) << "400 ms have not passed since the last start";
    // The gap is measured from start to start: "0" began at time 0, so "1" may begin at 400 ms,
    // however early "0" ended.
    clock->advance(399ms);
    EXPECT_EQ(started.size(), 1);
    clock->advance(1ms);
    EXPECT_EQ(started, (QStringList{"0", "1"}));

    clock->advance(400ms);
    EXPECT_EQ(started.size(), 2) << "the running one must end first";
    scheduler.cancelBackground("2");
    scheduler.enqueueBackground("1", task("1"));
    finish("1");
    EXPECT_EQ(started, (QStringList{"0", "1", "3"})) << "a cancelled key never runs";
}

TEST_F(SchedulerTest, PriorityMovesKeysRunsNewestFirstAndDropsTheOldest) {
    scheduler.enqueueBackground("busy", task("busy"));
    for (const char *k : {"b1", "b2", "b3"}) scheduler.enqueueBackground(k, task(k));
    scheduler.enqueuePriority("b2", task("b2"));
    EXPECT_EQ(scheduler.backgroundKeys(), (QStringList{"b1", "b3"}));
    scheduler.enqueueBackground("b2", task("b2"));
    EXPECT_EQ(scheduler.backgroundKeys(), (QStringList{"b1", "b3"})) << "a priority key is not queued again behind";
    // With b2 these make seven priority keys, one over the six kept. Unlike the background queue,
    // this one gives up its oldest key to take the newest.
    for (const char *k : {"p1", "p2", "p3", "p4", "p5", "p6"}) scheduler.enqueuePriority(k, task(k));
    EXPECT_EQ(scheduler.priorityKeys(), (QStringList{"p1", "p2", "p3", "p4", "p5", "p6"})) << "b2, the oldest, dropped";

    clock->advance(400ms);
    finish("busy");
    EXPECT_EQ(started.back(), "p6");
    clock->advance(400ms);
    finish("p6");
    EXPECT_EQ(started.back(), "p5");
}

TEST_F(SchedulerTest, AHangingTaskIsLeftAfterFifteenSecondsAndDisposeStopsAll) {
    scheduler.enqueueBackground("hang", task("hang"));
    scheduler.enqueueBackground("next", task("next"));
    clock->advance(14'999ms);
    EXPECT_EQ(started, QStringList{"hang"});
    clock->advance(1ms);
    EXPECT_EQ(started, (QStringList{"hang", "next"}));
    EXPECT_EQ(scheduler.running(), 1);
    // The late end must not free the slot again: "next" holds it, and a count of 0 would let
    // another task start beside it.
    finish("hang");
    EXPECT_EQ(scheduler.running(), 1) << "a task that outlived its wait is not counted twice";

    scheduler.enqueueBackground("later", task("later"));
    // "next" is running and "later" is waiting here. Afterwards neither the end of "next", nor 20
    // s on the clock, nor a priority request may start anything.
    scheduler.dispose();
    finish("next");
    clock->advance(20s);
    scheduler.enqueuePriority("after", task("after"));
    EXPECT_EQ(started, (QStringList{"hang", "next"}));
    EXPECT_EQ(clock->pendingTimers(), 0u);
}

// ---- controller ---------------------------------------------------------------------------------

class NowNextControllerTest : public ::testing::Test {
public:
    // The members are public because a case table further down changes them through a
    // NowNextControllerTest reference. A test body is a derived class and could not reach
    // protected members that way.
    LogCapture log;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(kTen.addSeconds(30 * 60).toLocal());
    std::shared_ptr<FakeActiveAccount> account = std::make_shared<FakeActiveAccount>();
    std::shared_ptr<FakeGuide> guide = std::make_shared<FakeGuide>();
    NowNextController controller{{guide, account, std::make_shared<AppLogger>(), clock}};

    void request(const QString &key, const QString &epgId = "bbc.uk") {
        controller.requestNowNext(epgId, "BBC", key);
        spin(1ms);
    }
};

TEST_F(NowNextControllerTest, StoresCurrentAndNextAndAsksAgainOnlyAfterTenMinutes) {
    guide->programmes = {programme("second", 60, 120), programme("first", 0, 60), programme("old", -120, -60)};
    request("101");
    ASSERT_EQ(guide->asked.size(), 1);
    EXPECT_EQ(guide->asked[0].channel, (EpgChannelRef{101, "bbc.uk", "BBC"}));
    EXPECT_EQ(guide->asked[0].credentials.username, "u");
    auto e = controller.entry("101");
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->current->title, "first");
    EXPECT_EQ(e->next->title, "second");
    EXPECT_TRUE(e->hasGuide);
    EXPECT_EQ(nowNextTitles(e->programmes), (QStringList{"first", "second"}));
    EXPECT_TRUE(controller.state().pending.isEmpty());

    clock->advance(599s);
    request("101");
    EXPECT_EQ(guide->asked.size(), 1);
    clock->setWallClock(kTen.addSeconds(60 * 60).toLocal());  // ten minutes on is past; at 11:00 the second is on
    request("101");
    ASSERT_EQ(guide->asked.size(), 2);
    EXPECT_EQ(controller.entry("101")->current->title, "second");
    EXPECT_FALSE(controller.entry("101")->next.has_value());

    // Gets past the scheduler's gap between starts; without it the request would still be queued
    // when checked.
    clock->advance(400ms);
    request("abc", "");
    EXPECT_EQ(guide->asked.back().channel, (EpgChannelRef{0, "abc", "BBC"})) << "no guide id: the stream key, id 0";
}

TEST_F(NowNextControllerTest, FailuresStoreAnEntryWithoutGuide) {
    struct Case {
        const char *name;
        std::function<void(NowNextControllerTest &)> arrange;
    };
    const Case cases[] = {
        {"guide fails", [](NowNextControllerTest &t) { t.guide->fail = true; }},
        {"no active account", [](NowNextControllerTest &t) { t.account->answer = Result<ActiveAccount>::success(ActiveAccount::none()); }},
        {"account load fails", [](NowNextControllerTest &t) { t.account->answer = Result<ActiveAccount>::failure(Failure{"x"}); }},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange(*this);
        clock->advance(400ms);
        const QString key = QString::number(++n);
        request(key);
        auto e = controller.entry(key);
        ASSERT_TRUE(e.has_value());
        EXPECT_FALSE(e->hasGuide);
        EXPECT_FALSE(e->current.has_value());
    }
}

TEST_F(NowNextControllerTest, ClosingWhileAFetchWaitsLeavesTheStateUntouched) {
    account->gate = Completion();
    request("7");
    EXPECT_TRUE(controller.state().pending.contains("7"));
    const NowNextState before = controller.state();
    int emitted = 0;
    QObject::connect(&controller, &NowNextController::stateChanged, [&] { ++emitted; });
    controller.close();
    account->gate.complete();
    spin(10ms);
    // The copy still lists "7" as pending: after close the fetch does not even clear its own mark.
    EXPECT_EQ(controller.state(), before);
    EXPECT_EQ(emitted, 0);
    EXPECT_TRUE(guide->asked.isEmpty());
    controller.requestNowNext("", "", "8");
    EXPECT_TRUE(controller.scheduler().backgroundKeys().isEmpty());
}

TEST_F(NowNextControllerTest, ResetForgetsEntriesAndDropsAnAnswerOnItsWay) {
    guide->programmes = {programme("first", 0, 60)};
    request("101");
    ASSERT_TRUE(controller.entry("101").has_value());
    clock->advance(400ms);
    account->gate = Completion();
    request("202");
    // "202" is waiting for the account here. Emptying the state is not enough: the fetch goes on
    // once the gate opens, and its answer must be recognised as belonging to the time before the
    // reset.
    controller.reset();
    EXPECT_EQ(controller.state(), NowNextState{});
    account->gate.complete();
    spin(10ms);
    EXPECT_FALSE(controller.entry("202").has_value());

    // Within ten minutes of the forgotten entry its channel is fetched anew.
    clock->advance(400ms);
    // Two steps of 400 ms have passed since the first fetch, so an entry that had survived the
    // reset would have prevented this one.
    request("101");
    EXPECT_EQ(guide->asked.back().channel, (EpgChannelRef{101, "bbc.uk", "BBC"}));
    EXPECT_TRUE(controller.entry("101").has_value());
}

TEST_F(NowNextControllerTest, KeepsFiveHundredEntriesDroppingTheOldestFetches) {
    // 501 steps of 400 ms are about 200 s, so no entry gets old enough to be asked for anew. Keys
    // 0 to 500 make one entry too many, and "0", fetched first, goes.
    for (int i = 0; i < 501; ++i) {
        clock->advance(400ms);
        request(QString::number(i));
    }
    EXPECT_EQ(controller.state().entries.size(), 500);
    EXPECT_FALSE(controller.entry("0").has_value());
    EXPECT_TRUE(controller.entry("1").has_value());
    EXPECT_TRUE(controller.entry("500").has_value());
}
