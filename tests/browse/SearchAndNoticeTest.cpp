// The desktop search (debounce, picked terms, recent terms), the grid's search narrowing, the
// width rules and the account line notice with its once-a-day store.

#include "app/browse/BrowseGridModel.h"
#include "app/browse/CatalogueLayout.h"
#include "app/browse/DesktopSearchController.h"
#include "app/browse/LineNotice.h"
#include "tests/browse/BrowseFixture.h"
#include "tests/support/FakeClock.h"

#include <gtest/gtest.h>

namespace brevlin::test {
namespace {

TEST(CatalogueLayout, WidthRules) {
    struct Case {
        double width;
        int panel, posters, channels;
    };
    // 899 and 900, like 1279 and 1280, stand on either side of a step in the panel's width: 0 to
    // 220, then 220 to 280. The column counts are the same on both sides of each step.
    const Case cases[] = {
        {0, 0, 2, 2},        {300, 0, 2, 2},       {699, 0, 4, 4},   {899, 0, 5, 5},
        {900, 220, 5, 5},    {1279, 220, 7, 6}, {1280, 280, 7, 6}, {1600, 280, 8, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(catalogSidePanelWidth(c.width), c.panel);
        EXPECT_EQ(posterGridColumns(c.width), c.posters);
        EXPECT_EQ(channelGridColumns(c.width), c.channels);
    }
    // The count is the width divided by the tile width, rounded down and never below 2: 1600 / 190
    // is 8.4 and gives 8, while -5 gives 2.
    EXPECT_EQ(gridColumnCount(300, 150), 2);
    EXPECT_EQ(gridColumnCount(1600, 190), 8);
    EXPECT_EQ(gridColumnCount(-5, 150), 2);
    // A window far wider than any screen keeps a count that fits an int, for channels as well.
    EXPECT_EQ(channelGridColumns(1e12), 10000);
    // With tiles 200 wide, 1e12 would make 5 billion columns, more than an int holds. Converting
    // such a double to int is undefined in C++, so the bound of 10000 has to apply before the
    // conversion.
    EXPECT_EQ(posterGridColumns(1e12), 10000);
}

TEST(DesktopSearch, TypingSettlesOnceAndAPickedTermAppliesAtOnce) {
    auto clock = std::make_shared<FakeClock>();
    RecentStore store;
    // Set before the controller is built, which reads the terms through the store's calls;
    // settle() gives that read time to finish.
    store.terms = {"dune"};
    DesktopSearchController search(store.calls(), clock);
    settle();
    EXPECT_EQ(search.recentTerms(), QStringList{"dune"});
    int queries = 0;
    QObject::connect(&search, &DesktopSearchController::queryChanged, [&] { ++queries; });
    // Each keystroke restarts the wait. 250 ms have passed since "m" when the loop ends, but just
    // 50 since the last text, so no query has gone out. Another 150 ms complete the wait and send
    // one query, with the blanks trimmed.
    for (const char *text : {"m", "ma", "mat", "matr", " matri "}) {
        search.onTextChanged(text);
        clock->advance(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(queries, 0);
    clock->advance(std::chrono::milliseconds(150));
    EXPECT_EQ(queries, 1);
    EXPECT_EQ(search.query(), "matri");

    search.onTextChanged("x");
    search.setQuery("Dune");  // cancels the pending keystroke
    // Far longer than the wait after a keystroke, so a pending "x" would have replaced "Dune" by
    // now.
    clock->advance(std::chrono::milliseconds(500));
    settle();
    EXPECT_EQ(search.query(), "Dune");
    EXPECT_EQ(search.fieldText(), "Dune");
    EXPECT_EQ(search.recentTerms().front(), "Dune");

    search.onTextChanged("a");
    search.rememberCurrent();  // one letter is not kept
    settle();
    // The one record is the picked "Dune". The typed "matri" became the query but was not stored.
    EXPECT_EQ(store.records, 1);
    search.clear();
    EXPECT_EQ(search.query(), "");
}

TEST(BrowseGrid, NarrowsByTheQueryGroupedByMatch) {
    auto source = std::make_shared<FakeCatalogueSource>();
    HomeContentController home(source, std::make_shared<AppLogger>());
    MemoryCollectionsFeed feed;
    // The lists are movies, series and channels, in that order. The second channel has a display
    // name, "The News", besides its raw name.
    source->cached.immediate = ok(CatalogSnapshot{{}, {}, {channel("1", "other side"), channel("2", "raw", {}, "The News"),
                                                        channel("3", "into the night"), channel("4", "sport")}});
    // The background sync fails at once, so the four cached channels stay as they are for the rest
    // of the test.
    source->synced.immediate = failed("offline");
    runTask(home.load());
    // The controller and the grid take plain pointers. They are declared after what they point to,
    // so they are destroyed before it.
    BrowseController live(liveBrowseKind(), &home, &feed);
    BrowseGridModel grid(&live);
    EXPECT_EQ(grid.rowCount(), 4);
    // Blanks and case don't count. A title that starts with "the" comes first, then one with a
    // word that starts so, then "other side", which has it inside a word. In the catalogue "other
    // side" is first, so the order comes from the grouping.
    grid.setQuery("  THE ");
    QStringList titles;
    for (int r = 0; r < grid.rowCount(); ++r) titles << grid.data(grid.index(r), BrowseGridModel::TitleRole).toString();
    EXPECT_EQ(titles, (QStringList{"The News", "into the night", "other side"}));  // display name searched
    grid.setQuery("zzz");
    EXPECT_EQ(grid.rowCount(), 0);
    // A query of blanks is no query: all positions come back in the controller's own order.
    grid.setQuery("   ");
    EXPECT_EQ(grid.positions(), *live.state().items);
}

// The result is dereferenced unchecked, so the fields must form a real date. They are read in the
// time zone of the process.
DateTime localAt(int y, int mo, int d, int h, int mi) { return *DateTime::fromFields({y, mo, d, h, mi, 0}, false); }

TEST(LineNotice, ChoosesTheNoticeFromStatusAndExpiry) {
    const DateTime now = localAt(2026, 3, 7, 10, 0);
    auto expiring = [&](DateTime at, QString status = "Active") {
        ServerInfo info;
        info.status = status;
        // The expiry is written as text holding seconds since the epoch. The ISO row below covers
        // the other form.
        info.expDate = QString::number(at.microsSinceEpoch() / DateTime::kMicrosPerSecond);
        return info;
    };
    struct Case {
        const char *name;
        ServerInfo info;
        std::optional<LineNotice> notice;
        QString key;
    };
    ServerInfo noExpiry;
    ServerInfo isoTomorrow;
    isoTomorrow.expDate = now.addDays(1).toUtc().toIso();
    // Days are counted by date, not by hours passed. From 10:00, 00:01 tomorrow is 14 hours away
    // and counts as 1 day. 9:00 on the 15th is 7 days and 23 hours away but counts as 8, past the
    // last day that gives a notice, which is 7.
    const Case cases[] = {
        {"later today", expiring(localAt(2026, 3, 7, 23, 59)), LineNotice{LineNoticeKind::expiresToday, 0}, "home_line_expires_today"},
        {"tomorrow", expiring(localAt(2026, 3, 8, 0, 1)), LineNotice{LineNoticeKind::expiresSoon, 1}, "home_line_expires_tomorrow"},
        {"iso tomorrow", isoTomorrow, LineNotice{LineNoticeKind::expiresSoon, 1}, "home_line_expires_tomorrow"},
        {"in 7 days", expiring(localAt(2026, 3, 14, 9, 0)), LineNotice{LineNoticeKind::expiresSoon, 7}, "home_line_expires_in"},
        {"in 8 days", expiring(localAt(2026, 3, 15, 9, 0)), std::nullopt, ""},
        {"a minute ago", expiring(now.addSeconds(-60)), LineNotice{LineNoticeKind::expired, 0}, "home_line_expired"},
        {"disabled line", expiring(now.addDays(30), "Disabled"), LineNotice{LineNoticeKind::expired, 0}, "home_line_expired"},
        {"active with blanks", expiring(now.addDays(30), " Active "), std::nullopt, ""},
        {"no expiry", noExpiry, std::nullopt, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto notice = lineNoticeFromServerInfo(c.info, now);
        EXPECT_EQ(notice, c.notice);
        if (notice) {
            EXPECT_EQ(lineNoticeKey(*notice), c.key);
        }
    }
    EXPECT_EQ(lineNoticeArgs({LineNoticeKind::expiresSoon, 7}).value("days").toInt(), 7);
}

TEST(LineNotice, DaysCountCalendarDatesAcrossAClockChange) {
    // Berlin moves its clocks forward in the night to 29 March 2026: that day has 23 hours.
    const QByteArray saved = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    // The checks below use EXPECT, which goes on after a failure. An ASSERT would return before
    // the zone is restored and leave later tests on Berlin time.
    const DateTime before = localAt(2026, 3, 28, 23, 30);
    // 22.5 hours pass here, less than a day, yet the date moves on by one. To 00:30 on the 30th it
    // is exactly 24 hours, but two dates.
    EXPECT_EQ(daysBetween(before, localAt(2026, 3, 29, 23, 0)), 1);
    EXPECT_EQ(daysBetween(before, localAt(2026, 3, 30, 0, 30)), 2);
    ServerInfo info;
    info.expDate = QString::number(localAt(2026, 3, 29, 22, 45).microsSinceEpoch() / DateTime::kMicrosPerSecond);
    EXPECT_EQ(lineNoticeFromServerInfo(info, before), (LineNotice{LineNoticeKind::expiresSoon, 1}));
    // qgetenv gives an empty array for a missing variable as well as for an empty one; both end up
    // unset. The C library takes up the restored zone at the tzset() call.
    if (saved.isEmpty()) qunsetenv("TZ");
    else qputenv("TZ", saved);
    tzset();
}

// Loading records the force flag and fetches nothing; what infoFor() finds is what the test put
// into `infos`. An account without an entry gives no info.
class FakePanel final : public PanelInfoSource {
public:
    std::map<QString, ServerInfo> infos;
    std::vector<bool> loads;  // the force flag of each load
    QCoro::Task<void> loadPanelInfo(AccountCredentials, bool force) override {
        loads.push_back(force);
        co_return;
    }
    std::optional<ServerInfo> infoFor(const QString &key) const override {
        const auto it = infos.find(key);
        return it == infos.end() ? std::nullopt : std::optional(it->second);
    }
};

TEST(LineNotice, ShownOncePerDayAndAccountAndMarkedOnlyWhenShown) {
    auto clock = std::make_shared<FakeClock>(localAt(2026, 3, 7, 10, 0));
    auto storage = std::make_shared<MemoryProtectedStorage>();
    auto panel = std::make_shared<FakePanel>();
    auto store = std::make_shared<PanelNoticeStore>(storage, clock);
    const IptvAccount a = account("a"), b = account("b"), m3u = account("m", AccountSourceType::m3u);
    ServerInfo expired;
    expired.status = "Expired";
    panel->infos[a.credentials.accountKey()] = expired;
    panel->infos[b.credentials.accountKey()] = expired;
    std::vector<QString> shown;
    bool mounted = false;
    // The return value tells the requester whether the notice reached the screen. The day is
    // marked as used only after true.
    auto show = [&](const LineNotice &n) {
        if (mounted) shown.push_back(lineNoticeKey(n));
        return mounted;
    };

    auto requester = std::make_unique<LineNoticeRequester>(panel, store, clock);
    runTask(requester->request(a.credentials, false, show));
    EXPECT_TRUE(shown.empty());
    // The notice was offered but not shown, so nothing may be stored. A mark here would hide it
    // for the rest of the day.
    EXPECT_FALSE(storage->values().count(PanelNoticeStore::kPrefix + a.credentials.accountKey()));

    // A forced request after a refresh asks again; now the screen shows it.
    mounted = true;
    runTask(requester->request(a.credentials, true, show));
    EXPECT_EQ(shown, std::vector<QString>{"home_line_expired"});
    EXPECT_EQ(storage->values().at(PanelNoticeStore::kPrefix + a.credentials.accountKey()), "2026-03-07");
    EXPECT_EQ(panel->loads, (std::vector<bool>{false, true}));

    // A second home screen the same day shows nothing; another account shows its own.
    requester = std::make_unique<LineNoticeRequester>(panel, store, clock);
    runTask(requester->request(a.credentials, false, show));
    runTask(requester->request(b.credentials, false, show));
    // This account has no panel info, so it adds nothing: the total is one notice for a and one
    // for b.
    runTask(requester->request(m3u.credentials, false, show));
    EXPECT_EQ(shown.size(), 2u);

    // The next day shows it again; a store that fails shows nothing.
    clock->setWallClock(localAt(2026, 3, 8, 9, 0));
    requester = std::make_unique<LineNoticeRequester>(panel, store, clock);
    // The mark is from the day before, so a notice is due. With the store failing, the requester
    // can't tell whether it was shown and stays silent.
    storage->failWith(ProtectedStorageErrorKind::unavailable);
    runTask(requester->request(a.credentials, false, show));
    EXPECT_EQ(shown.size(), 2u);
    storage->failWith(std::nullopt);
    runTask(requester->request(a.credentials, true, show));
    EXPECT_EQ(shown.size(), 3u);
}

}  // namespace
}  // namespace brevlin::test
