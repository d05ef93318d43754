/*
 * Checks how a freshly loaded catalog is merged over the one being shown. Each list is decided
 * separately: an empty fresh list leaves the shown one in place, and a filled one replaces it.
 * Fresh series without episodes can take over the shown episodes, provided that id and added time
 * both match.
 */
#include "app/records/ContentRecords.h"

#include <gtest/gtest.h>

using namespace brevlin;

namespace {

// Name and episode id come from the id, so "1" gives "S1" and "e1" and shows which series a result
// came from.
Series series(const char *id, int64_t addedMs, bool withEpisodes, bool utc = false) {
    Series s;
    s.seriesId = id;
    s.name = QStringLiteral("S%1").arg(id);
    s.added = DateTime::fromMicros(addedMs * 1000, utc);
    if (withEpisodes) s.seasonEpisodes[1] = {Episode{.id = QStringLiteral("e%1").arg(id)}};
    return s;
}

}  // namespace

TEST(CatalogMerge, EmptyFreshListsKeepTheShownOnes) {
    CatalogSnapshot shown;
    shown.movies = {Movie{.streamId = "1"}};
    shown.liveStreams = {LiveStream{.name = "L"}};
    shown.movieCategories = {{"1", "A"}};
    shown.seriesCategories = {{"2", "B"}};
    shown.liveCategories = {{"3", "C"}};
    shown.series = {series("1", 0, true)};
    CatalogSnapshot fresh;
    fresh.liveStreams = {LiveStream{.name = "New"}};
    const auto merged = mergeCatalogSnapshot(shown, fresh);
    EXPECT_EQ(merged.movies, shown.movies);
    EXPECT_EQ(merged.liveStreams, fresh.liveStreams);
    EXPECT_EQ(merged.movieCategories, shown.movieCategories);
    EXPECT_EQ(merged.seriesCategories, shown.seriesCategories);
    EXPECT_EQ(merged.liveCategories, shown.liveCategories);
    EXPECT_EQ(merged.series, shown.series);
}

TEST(CatalogMerge, EpisodesCarryOverOnlyForAnUnchangedAddedTime) {
    CatalogSnapshot shown;
    shown.series = {series("1", 100, true), series("2", 100, true), series("3", 100, true), series("4", 100, false)};
    CatalogSnapshot fresh;
    // The order differs from the shown list, so matching has to go by id; the result keeps the
    // fresh order.
    fresh.series = {series("4", 100, false), series("3", 100, false, /*utc=*/true), series("2", 999, false),
                    series("1", 100, false), series("5", 100, false)};
    const auto merged = mergeCatalogSnapshot(shown, fresh);
    ASSERT_EQ(merged.series.size(), 5);
    EXPECT_TRUE(merged.series[0].seasonEpisodes.empty());   // none shown
    EXPECT_TRUE(merged.series[1].seasonEpisodes.empty());   // same instant, other zone kind
    EXPECT_TRUE(merged.series[2].seasonEpisodes.empty());   // added changed
    EXPECT_EQ(merged.series[3].seasonEpisodes, shown.series[0].seasonEpisodes);
    EXPECT_EQ(merged.series[3].name, "S1");
    EXPECT_TRUE(merged.series[4].seasonEpisodes.empty());

    // Fresh episodes win over shown ones.
    CatalogSnapshot withOwn;
    withOwn.series = {series("1", 100, false)};
    // The own episodes sit in season 3 and the shown ones in season 1, so mixing the two would be
    // noticed.
    withOwn.series[0].seasonEpisodes[3] = {Episode{.id = "fresh"}};
    EXPECT_EQ(mergeCatalogSnapshot(shown, withOwn).series, withOwn.series);
}
