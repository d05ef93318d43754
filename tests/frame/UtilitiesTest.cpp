#include "app/frame/Utilities.h"
#include "tests/support/FakeClock.h"
#include "tests/support/Gzip.h"

#include <gtest/gtest.h>

using namespace brevlin;
using namespace std::chrono_literals;

using test::gzipBytes;

TEST(SizeCappedByteSink, ExactLimitAcceptedOneMoreRefused) {
    SizeCappedByteSink sink(10);
    sink.add("12345");
    sink.add("67890");
    EXPECT_EQ(sink.size(), 10);
    try {
        sink.add("x");
        FAIL();
    } catch (const FormatError &e) {
        EXPECT_STREQ(e.what(), "Decompressed data is over 10 bytes");
    }
    EXPECT_EQ(SizeCappedByteSink().limit(), 157286400);
}

TEST(Gunzip, RoundTripAndConcatenatedMembers) {
    const QByteArray a(100000, 'a'), b = "tail";
    EXPECT_EQ(gunzipCapped(gzipBytes(a)), a);
    EXPECT_EQ(gunzipCapped(gzipBytes(a) + gzipBytes(b)), a + b);
    EXPECT_THROW(gunzipCapped(gzipBytes(a).left(50)), FormatError);
    EXPECT_THROW(gunzipCapped("not gzip at all"), FormatError);
}

TEST(Gunzip, CapsWhatInflatesNotWhatIsFed) {
    // A few kilobytes that inflate to 8 MiB: refused at a 1 MiB cap.
    const QByteArray bomb = gzipBytes(QByteArray(8 << 20, '\0'));
    ASSERT_LT(bomb.size(), 65536);
    EXPECT_THROW(gunzipCapped(bomb, 1 << 20), FormatError);
    EXPECT_EQ(gunzipCapped(bomb, 8 << 20).size(), 8 << 20);
}

TEST(Gunzip, InflatesPiecesWhereverTheyAreCut) {
    // Pieces of 1 and 7 bytes cut headers, blocks, trailers and the boundary between members.
    const QByteArray a = QByteArray("some text ").repeated(3000), b = "tail";
    const QByteArray both = gzipBytes(a) + gzipBytes(b);
    for (qsizetype step : {1, 7, 65536}) {
        SCOPED_TRACE(step);
        QByteArray out;
        GzipInflater inflater([&out](QByteArrayView piece) { out.append(piece.data(), piece.size()); });
        for (qsizetype i = 0; i < both.size(); i += step) inflater.feed(QByteArrayView(both).sliced(i, std::min(step, both.size() - i)));
        EXPECT_NO_THROW(inflater.finish());
        EXPECT_EQ(out, a + b);
    }
    GzipInflater cut([](QByteArrayView) {});
    cut.feed(QByteArrayView(both).first(both.size() - 30));
    EXPECT_THROW(cut.finish(), FormatError);
}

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
    EXPECT_FALSE(mc.isTicking());
    clock->advance(30s);
    id = mc.addListener([&] { ++ticks; });
    clock->advance(59s);
    EXPECT_EQ(ticks, 1);
    clock->advance(1s);  // 60 s after the new registration
    EXPECT_EQ(ticks, 2);
}

TEST(Utilities, DateKeyAndLinks) {
    auto clock = std::make_shared<test::FakeClock>(*DateTime::fromFields({2025, 3, 5, 12, 0, 0, 0}, false));
    EXPECT_EQ(localDateKey(*clock), "2025-03-05");
    struct Case {
        const char *link;
        bool ok;
    };
    const Case cases[] = {{"https://example.com/x", true}, {" https://example.com ", true}, {"https:///nohost", false},
                          {"http://example.com", false},   {"market://details?id=x", true}, {"itms-apps://a", true},
                          {"itms-appss://a", true},        {"javascript:alert(1)", false},  {"file:///etc/passwd", false}};
    for (const auto &c : cases) EXPECT_EQ(isLaunchableLink(c.link), c.ok) << c.link;
    const auto t = DateTime::fromMicros(10'000'000, true);
    EXPECT_EQ(subtractDuration(t, std::chrono::seconds(4)), DateTime::fromMicros(6'000'000, true));
}
