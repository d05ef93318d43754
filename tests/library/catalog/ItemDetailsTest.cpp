/*
 * Opens movie and series details through the repository and counts what reaches the fake panel or
 * portal. Each test puts a list entry straight into the cache, asks for details, and then checks
 * the answer, the request count and, for series, the entry left in the store. The rule throughout
 * is that fetched details add to a list entry without erasing its list fields. The age of an entry
 * is measured on the fixture's clock, which the tests move by hand.
 */
#include "app/records/CachedRecords.h"
#include "tests/library/catalog/RepositoryFixture.h"

namespace brevlin {
namespace {

using test::FakePanel;
using test::HttpReply;
using test::runTask;

// A fixed time that the details answers do not carry, so finding it afterwards proves that the
// list's value was kept.
const DateTime kListAdded = DateTime::fromMicros(1'650'000'000'000'000LL, false);

class ItemDetailsTest : public test::RepositoryFixture {
protected:
    int requests(const QString &action) {
        int n = 0;
        // Adds one for each request whose "action" form field matches. The count covers the whole
        // test, so later checks expect running totals.
        for (const auto &r : panel.server().requests()) n += FakePanel::formValue(r, "action") == action;
        return n;
    }
    // Writes to the cache directly, under the panel account's key and stamped with the current
    // test time, so no request is made and the entry's age starts at zero.
    void store(const Movie &m) {
        const QString key = panelAccount().accountKey();
        runTask(program.cache->movies().putStoreEntries(
            key, {{m.streamId, toJsonBytes(toJson(CachedMovie{m, key, clock->now()}))}}));
    }
    void store(const Series &s) {
        const QString key = panelAccount().accountKey();
        runTask(program.cache->series().putStoreEntries(
            key, {{s.seriesId, toJsonBytes(toJson(CachedSeries{s, key, clock->now()}))}}));
    }
    // Reads the store and not the repository, as a read through the repository could itself start
    // a refresh. Gives nothing if the entry is absent or its text does not parse.
    std::optional<CachedSeries> storedSeries(const QString &id) {
        auto text = runTask(program.cache->series().readStoreEntry(panelAccount().accountKey(), id));
        auto json = text ? parseJson(text->toUtf8()) : std::nullopt;
        return json ? cachedSeriesFromJson(*json) : std::nullopt;
    }
    // Has neither a description nor an external id, so for a panel account it still needs a fetch.
    static Movie listMovie() {
        return Movie{.streamId = "5", .name = "Film", .added = kListAdded, .categoryId = "10", .rating = 6.5,
                     .icon = "http://img.test/5.jpg", .cover = "http://img.test/5c.jpg", .containerExtension = "mkv"};
    }
    // Has no seasons, which makes the first open wait for the panel.
    static Series listSeries() {
        return Series{.seriesId = "7", .name = "List name", .added = kListAdded, .categoryId = "20", .icon = "http://img.test/7.jpg",
                      .cover = "http://img.test/7.jpg", .rating = 3};
    }
};

TEST_F(ItemDetailsTest, MovieDetailsKeepTheListFieldsAndAreFetchedOnce) {
    store(listMovie());
    // A details answer without category, added time, images or external id.
    panel.serveJson("get_vod_info", R"({"info":{"description":"The plot","director":"Dir"},"movie_data":{"stream_id":5}})");
    auto first = runTask(repo().vodDetails(panelAccount(), 5));
    ASSERT_TRUE(first.isSuccess()) << first.failure().message.toStdString();
    const Movie &m = first.value();
    EXPECT_EQ(m.description, "The plot");
    EXPECT_EQ(m.director, "Dir");
    EXPECT_EQ(m.categoryId, "10");
    EXPECT_EQ(m.added, kListAdded);
    EXPECT_EQ(m.icon, "http://img.test/5.jpg");
    EXPECT_EQ(m.containerExtension, "mkv");
    // An absent id and a zero id are both accepted.
    EXPECT_EQ(m.tmdbId.value_or(0), 0);

    auto again = runTask(repo().vodDetails(panelAccount(), 5));
    ASSERT_TRUE(again.isSuccess());
    EXPECT_EQ(again.value(), m) << "the stored details, list fields included";
    EXPECT_EQ(requests("get_vod_info"), 1) << "details without an external id are not fetched at every open";
}

TEST_F(ItemDetailsTest, MoviesByCacheStateAndSource) {
    // With both a description and an external id the entry is complete and is served without a
    // request. Entry "8" below has the description only, which is not enough.
    Movie complete = listMovie();
    complete.streamId = "6";
    complete.description = "Known";
    complete.tmdbId = 603;
    store(complete);
    Movie listOnly = listMovie();
    listOnly.streamId = "8";
    listOnly.description = "List plot";
    store(listOnly);

    EXPECT_EQ(runTask(repo().vodDetails(panelAccount(), 6)).value(), complete);
    EXPECT_EQ(requests("get_vod_info"), 0);
    auto fetched = runTask(repo().vodDetails(panelAccount(), 8));
    ASSERT_TRUE(fetched.isSuccess());
    EXPECT_EQ(fetched.value().tmdbId, 603) << "a description without an external id is fetched";
    EXPECT_EQ(requests("get_vod_info"), 1);

    // Id 9 has no cache entry to fall back on, so the panel's status 500 reaches the caller as a
    // labelled failure. The account's password must not show in it.
    panel.serve("get_vod_info", HttpReply::text("down", "text/plain", 500));
    auto failed = runTask(repo().vodDetails(panelAccount(), 9));
    ASSERT_TRUE(failed.isFailure());
    EXPECT_TRUE(failed.failure().message.startsWith("Error fetching VOD details for ID 9: ")) << failed.failure().message.toStdString();
    EXPECT_FALSE(failed.failure().message.contains("password=pass"));
    EXPECT_EQ(logged("[@ContentRepository] [VOD_DETAIL] 9 failed: "), 1);

    const AccountCredentials playlist{QString(), QString(), "http://lists.test/a.m3u", AccountSourceType::m3u};
    EXPECT_EQ(runTask(repo().vodDetails(playlist, 5)).failure().message, "M3U playlists have no VOD catalogue");
    EXPECT_EQ(runTask(repo().seriesDetails(playlist, 7)).failure().message, "This source has no series catalogue");
    EXPECT_EQ(runTask(repo().seriesDetails(portalAccount(), 7)).failure().message, "This source has no series catalogue");
}

TEST_F(ItemDetailsTest, PortalMoviesComeFromTheCacheOnly) {
    const AccountCredentials portalAcc = portalAccount();
    const QString key = portalAcc.accountKey();
    // `store()` files under the panel account's key, so the portal entry is put in by hand under
    // its own.
    runTask(program.cache->movies().putStoreEntries(
        key, {{"5", toJsonBytes(toJson(CachedMovie{listMovie(), key, clock->now()}))}}));
    EXPECT_EQ(runTask(repo().vodDetails(portalAcc, 5)).value(), listMovie()) << "even without a description";
    EXPECT_EQ(runTask(repo().vodDetails(portalAcc, 9)).failure().message, "No portal movie for id 9");
    EXPECT_EQ(portal.server().requestCount(), 0);
}

TEST_F(ItemDetailsTest, SeriesAreFetchedOnceThenRefreshedInTheBackgroundAfterADay) {
    store(listSeries());
    auto first = runTask(repo().seriesDetails(panelAccount(), 7));
    ASSERT_TRUE(first.isSuccess()) << first.failure().message.toStdString();
    EXPECT_EQ(first.value().name, "The Show") << "the caller gets the fetched series";
    EXPECT_FALSE(first.value().seasonEpisodes.empty());
    auto stored = storedSeries("7");
    ASSERT_TRUE(stored);
    // The stored entry keeps the list's name, rating and added time and gains the plot and
    // episodes, while the caller above got the panel's own name.
    EXPECT_EQ(stored->series.name, "List name");
    EXPECT_EQ(stored->series.rating, 3);
    EXPECT_EQ(stored->series.added, kListAdded);
    EXPECT_EQ(stored->series.description, "A plot");
    EXPECT_EQ(stored->series.seasonEpisodes, first.value().seasonEpisodes);

    clock->advance(std::chrono::hours(23));
    EXPECT_TRUE(runTask(repo().seriesDetails(panelAccount(), 7)).isSuccess());
    EXPECT_EQ(requests("get_series_info"), 1) << "a day has not passed";

    // 23 and 2 hours make 25 since the fetch, which is past the one-day limit.
    clock->advance(std::chrono::hours(2));
    HttpReply slow = HttpReply::json(FakePanel::fixture("series_info.json"));
    // The delay keeps the first refresh under way while the second stale read arrives. With an
    // instant answer the refresh could end before that read, and sharing one request would go
    // untested.
    slow.delayMs = 300;
    panel.serve("get_series_info", slow);
    auto stale = runTask(repo().seriesDetails(panelAccount(), 7));
    ASSERT_TRUE(stale.isSuccess());
    EXPECT_EQ(stale.value().name, "List name") << "served at once from the entry";
    EXPECT_TRUE(runTask(repo().seriesDetails(panelAccount(), 7)).isSuccess());
    ASSERT_TRUE(test::spinUntil([&] { return requests("get_series_info") == 2; }));
    // The clock stands still between advances, so a refreshed entry carries exactly the current
    // time, while the old one is 25 hours behind.
    ASSERT_TRUE(test::spinUntil([&] { return storedSeries("7")->cachedAt == clock->now(); }));
    EXPECT_EQ(requests("get_series_info"), 2) << "one refresh for both stale reads";

    // A refresh that brings no seasons leaves the entry.
    clock->advance(std::chrono::hours(25));
    panel.serveJson("get_series_info", R"({"seasons":[],"info":{"name":"Empty"},"episodes":{}})");
    EXPECT_TRUE(runTask(repo().seriesDetails(panelAccount(), 7)).isSuccess());
    ASSERT_TRUE(test::spinUntil([&] { return requests("get_series_info") == 3; }));
    // A refresh that stores nothing leaves no sign to wait for, so this gives it time to finish
    // before the entry is checked.
    test::spin(std::chrono::milliseconds(100));
    EXPECT_FALSE(storedSeries("7")->series.seasonEpisodes.empty());
}

}  // namespace
}  // namespace brevlin
