// The search screen's index (hidden categories, display names, blank queries) and the daily
// spotlight's selection, order and cache.

#include "app/browse/SearchIndex.h"
#include "app/browse/Spotlight.h"
#include "tests/browse/BrowseFixture.h"

#include <gtest/gtest.h>

namespace brevlin::test {
namespace {

TEST(SearchIndex, HidesWhatBrowsingHidesAndSearchesDisplayNames) {
    auto snapshot = std::make_shared<const CatalogSnapshot>(CatalogSnapshot{
        {movie("1", "Matrix", 0, 0, "drama"), movie("2", "Matrix Reloaded", 0, 0, "kids")},
        {series("s", "The Matrix Show")},
        {channel("1", "raw-1", {"news", "kids"}, QStringLiteral("Matrix News")), channel("2", "Matrix TV", {"sport"}),
         channel("3", "matrix hd", {"news"})}});
    const SearchIndex index = buildSearchIndex(snapshot, {"movie:kids", "live:kids"});
    const SearchResults r = searchIndex(index, u"matrix");
    EXPECT_EQ(r.movies, std::vector<int>{0});
    EXPECT_EQ(r.series, std::vector<int>{0});
    // The first channel is in a hidden category by its second id: left out, as browsing does.
    EXPECT_EQ(r.channels, (std::vector<int>{1, 2}));
    EXPECT_EQ(searchIndex(index, u"  "), SearchResults{});
}

Movie featured(QString id, QString cover, QString description = {}, QString category = "1") {
    Movie m = movie(id, "Title " + id, 0, 0, category);
    m.cover = cover;
    m.description = description;
    return m;
}

TEST(Spotlight, PrefersRichTitlesAndNeedsThreeCandidates) {
    struct Case {
        const char *name;
        QList<Movie> movies;
        size_t count;
    };
    QList<Movie> twoCovers{featured("1", "c"), featured("2", "c"), featured("3", "")};
    QList<Movie> tenPlainTwoRich, fourRich;
    for (int i = 0; i < 10; ++i) tenPlainTwoRich << featured(QString::number(i), "c", i < 2 ? "story" : "");
    for (int i = 0; i < 10; ++i) fourRich << featured(QString::number(i), "c", i < 4 ? "story" : "");
    const Case cases[] = {{"two with artwork", twoCovers, 0}, {"two rich of ten", tenPlainTwoRich, 5}, {"four rich", fourRich, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto entries = featuredEntries(c.movies, {}, {}, 20000);
        EXPECT_EQ(entries.size(), c.count);
        if (c.count == 4) {
            for (const auto &e : entries) EXPECT_EQ(e.description, "story");
        }
    }
    // Hidden categories are never featured; coverBig alone counts as artwork and is the poster.
    QList<Movie> mixed{featured("1", "c", "", "hidden"), featured("2", "c"), featured("3", "c"), featured("4", "")};
    mixed[3].coverBig = "big";
    mixed[3].releaseDate = "2019-07-04";
    mixed[3].genre = "";
    const auto entries = featuredEntries(mixed, {{"1", "Drama"}}, {"hidden"}, 20000);
    ASSERT_EQ(entries.size(), 3u);
    const auto big = std::find_if(entries.begin(), entries.end(), [](const auto &e) { return e.imageUrl == "big"; });
    ASSERT_NE(big, entries.end());
    EXPECT_EQ(big->metaLine(), QStringLiteral("2019  \u00B7  Drama"));
}

TEST(Spotlight, OrderHoldsForTheDayAndTheCacheReusesIt) {
    QList<Movie> movies;
    for (int i = 0; i < 12; ++i) movies << featured(QString::number(i), "c", "story");
    const QList<MediaCategory> categories;
    const auto day1 = featuredFor(movies, categories, {}, 20000);
    EXPECT_EQ(featuredFor(movies, categories, {}, 20000), day1);
    EXPECT_EQ(featuredEntries(movies, categories, {}, 20000), day1);
    EXPECT_NE(featuredFor(movies, categories, {}, 20001), day1);
    EXPECT_EQ(dailyShuffle(6, 7), dailyShuffle(6, 7));
    auto sorted = dailyShuffle(50, 3);
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < 50; ++i) EXPECT_EQ(sorted[size_t(i)], i);
    EXPECT_EQ(spotlightDay(86'400'000LL * 3 - 1), 2);
}

// A list edited in place, or a new list in the storage of a freed one, has the address of the
// list the cache last saw; the cache must still see another list.
TEST(Spotlight, TheCacheNeverAnswersForAnotherListAtTheSameAddress) {
    QList<Movie> movies;
    for (int i = 0; i < 6; ++i) movies << featured(QString::number(i), "c", "story");
    ASSERT_EQ(featuredFor(movies, {}, {}, 20000).size(), 5u);
    for (Movie &m : movies) m.name = "Edited " + m.streamId.toString();
    for (const FeaturedEntry &e : featuredFor(movies, {}, {}, 20000)) EXPECT_TRUE(e.title.startsWith("Edited")) << e.title.toStdString();

    for (int round = 0; round < 200; ++round) {
        QList<Movie> fresh;
        for (int i = 0; i < 6; ++i) fresh << featured(QString::number(i), "c", "story");
        for (Movie &m : fresh) m.name = QString::number(round);
        const auto entries = featuredFor(fresh, {}, {}, 20000);
        ASSERT_EQ(entries.size(), 5u);
        ASSERT_EQ(entries.front().title, QString::number(round));
    }
}

}  // namespace
}  // namespace brevlin::test
