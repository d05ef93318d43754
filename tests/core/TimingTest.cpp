#include "app/core/Timing.h"
#include "tests/support/FakeClock.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace brevlin;
using namespace std::chrono_literals;

TEST(RefreshThrottle, IntervalAndBackwardsWallClock) {
    auto clock = std::make_shared<test::FakeClock>();
    RefreshThrottle t(300s, clock);
    EXPECT_TRUE(t.shouldRun());
    t.markRun();
    clock->advance(299s);
    EXPECT_FALSE(t.shouldRun());
    clock->advance(1s);
    EXPECT_TRUE(t.shouldRun());
    t.markRun();
    clock->setWallClock(clock->now().addDays(-1));  // the user moves the clock back a day
    EXPECT_FALSE(t.shouldRun());
    clock->advance(300s);
    EXPECT_TRUE(t.shouldRun());
}

TEST(Debouncer, RunsOnlyTheLastAction) {
    auto clock = std::make_shared<test::FakeClock>();
    Debouncer d(200ms, clock);
    QStringList ran;
    d.run([&] { ran << "first"; });
    clock->advance(100ms);
    d.run([&] { ran << "second"; });
    clock->advance(199ms);
    EXPECT_TRUE(ran.isEmpty());
    clock->advance(1ms);
    EXPECT_EQ(ran, QStringList{"second"});
    d.run([&] { ran << "third"; });
    d.cancel();
    clock->advance(1s);
    EXPECT_EQ(ran, QStringList{"second"});
}

TEST(MinuteClock, TicksOnlyWhileListenedTo) {
    auto clock = std::make_shared<test::FakeClock>();
    MinuteClock mc(clock);
    int ticks = 0;
    int id = mc.addListener([&] { ++ticks; });
    EXPECT_EQ(ticks, 0);  // the first registration does not notify
    clock->advance(60s);
    EXPECT_EQ(ticks, 1);
    mc.removeListener(id);
    EXPECT_FALSE(mc.TEST_isTicking());
    clock->advance(30s);
    id = mc.addListener([&] { ++ticks; });
    clock->advance(59s);
    EXPECT_EQ(ticks, 1);
    clock->advance(1s);  // 60 s after the new registration
    EXPECT_EQ(ticks, 2);
}
