/*
 * Checks how DateTime turns ISO text and calendar fields into a microsecond instant and back
 * again. Text goes in through parseIso, is shifted by its offset and comes out through toIso. The
 * other cases cover values with no valid date, arithmetic across a month end, and local time. Two
 * helpers, the date key and the duration subtraction, are checked last.
 */
#include "app/core/Clock.h"
#include "app/core/DateTime.h"
#include "tests/support/FakeClock.h"

#include <gtest/gtest.h>

using namespace brevlin;

TEST(DateTime, IsoRoundTrip) {
    struct Case {
        const char *in;
        const char *out;
    };
    // Offsets are subtracted to reach UTC: 07:08:09+02:00 is 05:08:09, and 07:08:09-0130 is
    // 08:38:09. A seventh fraction digit is cut, not rounded, so .1234567 ends in 123456. Output
    // has three fraction digits unless the microseconds need six.
    const Case cases[] = {
        {"2024-03-05T07:08:09Z", "2024-03-05T07:08:09.000Z"},
        {"2024-03-05T07:08:09.123Z", "2024-03-05T07:08:09.123Z"},
        {"2024-03-05T07:08:09.123456Z", "2024-03-05T07:08:09.123456Z"},
        {"2024-03-05T07:08:09.1234567Z", "2024-03-05T07:08:09.123456Z"},
        {"2024-03-05 07:08:09+02:00", "2024-03-05T05:08:09.000Z"},
        {"20240305T070809-0130", "2024-03-05T08:38:09.000Z"},
        {"2024-02-29", "2024-02-29T00:00:00.000Z"},
        {"1969-12-31T23:59:59.999999Z", "1969-12-31T23:59:59.999999Z"},
    };
    for (const auto &c : cases) {
        auto t = DateTime::parseIso(QString::fromLatin1(c.in), true);
        ASSERT_TRUE(t) << c.in;
        EXPECT_EQ(t->toUtc().toIso().toStdString(), c.out) << c.in;
    }
}

TEST(DateTime, ImpossibleDatesAreNone) {
    for (const char *bad : {"0000-00-00", "2023-02-29", "2024-13-01", "2024-01-01T25:00:00", "2024-01-01T10:61",
                            "garbage", "", "2024-01-01Tx", "2024-1-1"})
        EXPECT_FALSE(DateTime::parseIso(QString::fromLatin1(bad), true)) << bad;
}

TEST(DateTime, FieldsAndArithmetic) {
    // 2000 is a leap year, so 23:30 plus 3600 seconds lands on 29 February at 00:30.
    auto t = *DateTime::parseIso(u"2000-02-28T23:30:00Z");
    auto next = t.addSeconds(3600);
    EXPECT_EQ(next.day(), 29);
    EXPECT_EQ(next.hour(), 0);
    EXPECT_EQ(next.minute(), 30);
    EXPECT_EQ(t.weekday(), 1);  // a Monday
    EXPECT_EQ(t.microsTo(next), 3600LL * 1'000'000);
    // One microsecond before the epoch must borrow from the previous day, which needs division
    // that rounds down rather than towards zero.
    EXPECT_EQ(DateTime::fromMicros(-1).toIso(), "1969-12-31T23:59:59.999999Z");
    EXPECT_FALSE(DateTime::fromEpochSeconds(1e300));
    EXPECT_FALSE(DateTime::fromEpochSeconds(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(DateTime::fromMicrosChecked(DateTime::kMaxMicros + 1));
}

TEST(DateTime, LocalRoundTripsThroughFields) {
    auto local = DateTime::fromFields({2024, 7, 1, 12, 34, 56, 789000}, false);
    ASSERT_TRUE(local);
    EXPECT_FALSE(local->isUtc());
    EXPECT_EQ(local->hour(), 12);
    EXPECT_EQ(local->minute(), 34);
    EXPECT_EQ(local->toIso(), "2024-07-01T12:34:56.789");
    // The local text carries no zone mark, so parsing it without the second argument must read it
    // as local again to give the same instant.
    EXPECT_EQ(DateTime::parseIso(local->toIso())->microsSinceEpoch(), local->microsSinceEpoch());
}

TEST(DateTime, LocalDateKeyAndSubtraction) {
    auto clock = std::make_shared<test::FakeClock>(*DateTime::fromFields({2025, 3, 5, 12, 0, 0, 0}, false));
    EXPECT_EQ(localDateKey(*clock), "2025-03-05");
    const auto t = DateTime::fromMicros(10'000'000, true);
    EXPECT_EQ(subtractDuration(t, std::chrono::seconds(4)), DateTime::fromMicros(6'000'000, true));
}
