// Folding, matching, sorting and the browse controller's filters, sorts and continue-watching
// join, as tables over small catalogues.

#include "app/browse/BrowseController.h"
#include "app/browse/BrowseGridModel.h"
#include "app/browse/FoldTitle.h"
#include "app/browse/SearchMatching.h"
#include "tests/browse/BrowseFixture.h"
#include "tests/library/catalog/CatalogFixture.h"

#include <gtest/gtest.h>

namespace brevlin::test {
namespace {

TEST(FoldTitle, MapsTurkishAndAccentedLetters) {
    const std::pair<QString, QString> cases[] = {
        {"ÇAY Bahçesi", "cay bahcesi"}, {"İstanbul", "istanbul"}, {"ŞEKER ığdır", "seker igdir"},
        {"Ünlü Öykü", "unlu oyku"},      {"Café Niño", "cafe nino"},  {"Ýÿ", "yy"},
        {"Привет Мир", "привет мир"},    {"plain", "plain"},          {"😀 Émoji", "😀 emoji"},
    };
    for (const auto &[in, out] : cases) {
        EXPECT_EQ(foldTitle(in), out) << in.toStdString();
        EXPECT_EQ(foldTitleUtf8(in), out.toUtf8()) << in.toStdString();
    }
}

TEST(SearchMatch, ClassesAgreeBetweenTheUtf16AndTheIndexedForms) {
    struct Case {
        QString title, query;
        std::optional<SearchMatch> match;
    };
    const Case cases[] = {
        {"The Matrix", "the", SearchMatch::prefix},
        {"Into the Wild", "the", SearchMatch::wordStart},
        {"Other Side", "the", SearchMatch::inside},
        {"Rocky 2", "2", SearchMatch::wordStart},
        {"K2", "2", SearchMatch::inside},
        {"F1 2021", "1", SearchMatch::inside},
        {"Жthe end", "the", SearchMatch::inside},  // after a letter above 127
        {"Spider-Man", "man", SearchMatch::wordStart},
        {"Ocean's Eleven", "s", SearchMatch::wordStart},
        {"Other then the", "the", SearchMatch::wordStart},  // a later occurrence decides
        {"Çay Bahçesi", "  ÇAY ", SearchMatch::prefix},
        {"Dune", "x", std::nullopt},
        {"Dune", "   ", std::nullopt},
    };
    QStringList titles;
    for (const Case &c : cases) titles << c.title;
    const FoldedTitles folded(int(titles.size()), [&](int i) { return titles[i]; });
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.title.toStdString() + " / " + c.query.toStdString());
        EXPECT_EQ(matchTitle(foldTitle(c.title), foldTitle(c.query.trimmed())), c.match);
        const QByteArray q = foldedQuery(c.query);
        if (q.isEmpty()) continue;
        const auto classes = folded.classify(q);
        EXPECT_EQ(classes[size_t(i)], c.match ? 1 + int(*c.match) : 0);
    }
}

TEST(SearchMatch, GroupsKeepListOrderInsideEachClass) {
    const QStringList titles{"Other Side", "The Matrix", "Into the Wild", "Dune", "Theory"};
    const FoldedTitles folded(int(titles.size()), [&](int i) { return titles[i]; });
    const auto grouped = groupByMatch({0, 1, 2, 3, 4}, folded.classify("the"));
    EXPECT_EQ(grouped, (std::vector<int>{1, 4, 2, 0}));
}

KindList movieList(const QList<Movie> &movies) { return movieBrowseKind().itemsOf(CatalogSnapshot{movies}); }

TEST(SortItems, OrdersWithStableTies) {
    const QList<Movie> movies{movie("1", "çay", 0, 0), movie("2", "Beta", 7.5, 100), movie("3", "cay", 9, -5),
                              movie("4", "alpha", 7.5, 300), movie("5", "Delta", 0, 200)};
    struct Case {
        ContentSortOrder order;
        std::vector<int> positions;
    };
    const Case cases[] = {
        {ContentSortOrder::panel, {0, 1, 2, 3, 4}},
        {ContentSortOrder::nameAscending, {3, 1, 0, 2, 4}},  // "çay" and "cay" fold alike: catalogue order
        {ContentSortOrder::nameDescending, {4, 0, 2, 1, 3}},
        {ContentSortOrder::rating, {2, 1, 3, 0, 4}},         // unrated (0) last
        {ContentSortOrder::recentlyAdded, {3, 4, 1, 0, 2}},  // added at or before the epoch last
    };
    for (const Case &c : cases) EXPECT_EQ(sortItems(movieList(movies), c.order), c.positions) << toName(c.order).toStdString();
    // Channels have no rating: the order stays the catalogue's.
    const KindList live = liveBrowseKind().itemsOf(CatalogSnapshot{{}, {}, {channel("1", "b"), channel("2", "a")}});
    EXPECT_EQ(sortItems(live, ContentSortOrder::rating), (std::vector<int>{0, 1}));
}

// Every order of every kind that home showed from a sync is the one it shows from the cache at the
// next start: the lists tie on names, ratings and added times, where only the catalogue's order
// decides, and their keys sort otherwise than the source gave them.
class SortsAfterRestart : public CatalogFixture {};

TEST_F(SortsAfterRestart, EveryOrderOfEveryKindIsTheOneSeenBefore) {
    const DateTime day = DateTime::fromMicros(1'700'000'000'000'000, false);
    QList<Movie> movies;
    QList<Series> series;
    QList<LiveStream> channels;
    const char *ids[] = {"30", "4", "100", "25", "7", "61"};
    for (int i = 0; i < 6; ++i) {
        const QString id = QString::fromLatin1(ids[i]), name = i % 2 ? "Same" : "same";
        const double rating = i < 3 ? 7.5 : 0;
        const DateTime added = i % 3 ? day : DateTime::fromMicros(0, false);
        movies.append(Movie{.streamId = id, .name = name, .added = added, .categoryId = "1", .rating = rating});
        series.append(Series{.seriesId = id, .name = name, .added = added, .categoryId = "1", .rating = rating});
        channels.append(LiveStream{.name = name, .categoryId = "1", .streamId = id});
    }
    const CatalogSnapshot synced{movies, series, channels};
    {
        Program first(folder.path(), storage, clock);
        runTask(first.writer.runCacheWriteInBackground(kAccount, {.liveStreams = channels, .movies = movies, .series = series}).get());
    }
    Program next(folder.path(), storage, clock);
    const CatalogSnapshot cached{runTask(next.cache->cachedMovies(kAccount)), runTask(next.cache->cachedSeries(kAccount)),
                                 runTask(next.cache->cachedLiveStreams(kAccount))};
    auto keysIn = [](const KindList &list, ContentSortOrder order) {
        QStringList keys;
        for (int i : sortItems(list, order)) keys.append(list.keyOf(i));
        return keys.join(' ').toStdString();
    };
    for (const BrowseKind &kind : {liveBrowseKind(), movieBrowseKind(), seriesBrowseKind()})
        for (ContentSortOrder order : kind.allowedSorts)
            EXPECT_EQ(keysIn(kind.itemsOf(cached), order), keysIn(kind.itemsOf(synced), order))
                << toName(kind.streamType).toStdString() << " " << toName(order).toStdString();
}

ContinueWatchingEntry progress(StreamType type, QString streamId, int64_t watched, std::optional<int64_t> total,
                               std::optional<QString> seriesId = {}) {
    ContinueWatchingEntry e;
    e.streamType = type;
    e.streamId = streamId;
    e.duration = watched;
    e.totalDuration = total;
    e.seriesId = seriesId;
    return e;
}

Episode episode(QString id, int season, int number) {
    Episode e;
    e.id = id;
    e.seasonNumber = season;
    e.episodeNumber = number;
    return e;
}

struct Browse : ::testing::Test {
    std::shared_ptr<FakeCatalogueSource> source = std::make_shared<FakeCatalogueSource>();
    HomeContentController home{source, std::make_shared<AppLogger>()};
    MemoryCollectionsFeed feed;

    void loadCatalogue(CatalogSnapshot s) {
        source->cached.immediate = ok(std::move(s));
        source->synced.immediate = failed("offline");
        runTask(home.load());
        settle();
    }
    std::unique_ptr<BrowseController> make(BrowseKind kind) { return std::make_unique<BrowseController>(std::move(kind), &home, &feed); }
    static QStringList keys(const BrowseController &c, const std::vector<int> &items) {
        QStringList out;
        for (int i : items) out << c.list().keyOf(i);
        return out;
    }
    static QStringList items(const BrowseController &c) { return keys(c, *c.state().items); }
};

TEST_F(Browse, KindsOfferTheirSortsAndASortChangeEmitsOnceSorted) {
    loadCatalogue(CatalogSnapshot{{movie("1", "b", 0, 10), movie("2", "a", 0, 20)}, {}, {channel("1", "b"), channel("2", "a")}});
    auto live = make(liveBrowseKind());
    auto movies = make(movieBrowseKind());
    EXPECT_EQ(live->state().sortOrder, ContentSortOrder::panel);
    EXPECT_EQ(movies->state().sortOrder, ContentSortOrder::recentlyAdded);
    EXPECT_EQ(items(*movies), (QStringList{"2", "1"}));

    std::vector<std::pair<ContentSortOrder, QStringList>> seen;
    QObject::connect(live.get(), &BrowseController::stateChanged, [&] { seen.push_back({live->state().sortOrder, items(*live)}); });
    live->setSort(ContentSortOrder::rating);  // not offered for channels
    live->setSort(ContentSortOrder::panel);   // already current
    EXPECT_TRUE(seen.empty());
    live->setSort(ContentSortOrder::nameAscending);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], std::make_pair(ContentSortOrder::nameAscending, QStringList{"2", "1"}));
    EXPECT_FALSE(live->isDefaultSort());
    EXPECT_THROW(BrowseController(BrowseKind{StreamType::live, {}}, &home, &feed), std::invalid_argument);
}

// Lists large enough to be sorted on a worker: the page waits for the sort and is shown the list
// and order asked for last, in one state, whatever the earlier sorts still running answer.
TEST_F(Browse, ALargeListIsShownOnceSortedAndOnlyInTheOrderAskedLast) {
    QList<Movie> movies;
    for (int i = 0; i < BrowseController::kWorkerThreshold; ++i)
        movies.push_back(movie(QString::number(i), QStringLiteral("t%1").arg(i % 97, 2, 10, QChar('0')), 0, i));
    auto controller = make(movieBrowseKind());
    std::vector<std::pair<ContentSortOrder, QStringList>> seen;
    std::vector<bool> listing;
    QObject::connect(controller.get(), &BrowseController::stateChanged, [&] {
        if (!controller->state().items->empty()) seen.push_back({controller->state().sortOrder, items(*controller).mid(0, 2)});
    });
    QObject::connect(controller.get(), &BrowseController::listingChanged, [&] { listing.push_back(controller->listing()); });

    source->synced.immediate = failed("offline");
    CatalogSnapshot catalogue{movies};
    catalogue.movieCategories = {{"1", "One"}};
    source->cached.immediate = ok(std::move(catalogue));
    home.load();
    controller->setSort(ContentSortOrder::rating);         // unrated: catalogue order
    controller->setSort(ContentSortOrder::nameDescending);  // asked last
    EXPECT_TRUE(controller->listing());
    EXPECT_TRUE(controller->state().items->empty());
    EXPECT_EQ(controller->list().count, 0);  // the list waits for its sort, too
    EXPECT_EQ(controller->categories().size(), 1);  // the hidden page takes its categories at once
    ASSERT_TRUE(spinUntil([&] { return !controller->listing(); }));
    spin(std::chrono::milliseconds(50));  // the superseded sorts land, too

    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], std::make_pair(ContentSortOrder::nameDescending, QStringList{"96", "193"}));
    EXPECT_EQ(listing, (std::vector<bool>{true, false}));

    // A shown list stays on show while a new order is sorted; going back to it drops that sort.
    controller->setSort(ContentSortOrder::nameAscending);
    controller->setSort(ContentSortOrder::nameDescending);
    EXPECT_FALSE(controller->listing());
    spin(std::chrono::milliseconds(200));
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(controller->state().sortOrder, ContentSortOrder::nameDescending);
}

TEST_F(Browse, HiddenCategoriesLeaveChannelsOutOfAllButNotOutOfTheirOtherCategory) {
    loadCatalogue(CatalogSnapshot{{}, {}, {channel("1", "A only", {"A"}), channel("2", "A and B", {"A", "B"}), channel("3", "B", {"B"})}});
    auto live = make(liveBrowseKind());
    feed.setHiddenCategoryKeys(QSet<QString>{"live:A", "movie:B"});
    EXPECT_EQ(items(*live), (QStringList{"3"}));
    live->selectCategory("B");
    EXPECT_EQ(items(*live), (QStringList{"2", "3"}));
    // Hiding the chosen category moves the filter back to all.
    feed.setHiddenCategoryKeys(QSet<QString>{"live:A", "live:B"});
    EXPECT_EQ(live->state().filter, ContentFilterType::all);
    EXPECT_TRUE(items(*live).isEmpty());
    EXPECT_TRUE(visibleCategories(live->state(), {{"A", "a"}, {"B", "b"}}).isEmpty());
}

TEST_F(Browse, ContinueWatchingKeepsTheNewestEntryOfEachTitle) {
    const SeasonEpisodes twoEpisodes{{1, {episode("e1", 1, 1), episode("e2", 1, 2)}}};
    loadCatalogue(CatalogSnapshot{{movie("m1", "Half"), movie("m2", "Done"), movie("m3", "Gone")},
                                  {series("s1", "Ongoing", twoEpisodes), series("s2", "Ended", twoEpisodes), series("s3", "Unopened", {})}});
    auto movies = make(movieBrowseKind());
    auto shows = make(seriesBrowseKind());
    feed.setContinueWatching(std::vector<ContinueWatchingEntry>{
        progress(StreamType::movie, "m1", 426, 1000),
        progress(StreamType::movie, "m2", 950, 1000),          // finished: dropped
        progress(StreamType::movie, "m404", 10, 100),          // not in the catalogue
        progress(StreamType::series, "e1", 95, 100, "s1"),     // finished, a later episode exists
        progress(StreamType::series, "e2", 99, 100, "s2"),     // finished, last episode: dropped
        progress(StreamType::series, "e1", 10, 100, "s2"),     // older entry of s2: does not count
        // A panel lists its series without their episodes: a finished episode cannot tell there
        // is no later one, so the series stays until its episodes say so.
        progress(StreamType::series, "e31", 98, 100, "s3"),
    });
    EXPECT_EQ(keys(*movies, movies->state().continueWatchingItems), (QStringList{"m1"}));
    EXPECT_NEAR(*progressFraction(movies->state(), "m1"), 0.426, 1e-9);
    EXPECT_FALSE(progressFraction(movies->state(), "m2"));
    EXPECT_EQ(keys(*shows, shows->state().continueWatchingItems), (QStringList{"s1", "s3"}));
    EXPECT_FALSE(progressFraction(shows->state(), "s1"));  // finished: no bar
    shows->selectContinueWatching();
    EXPECT_EQ(items(*shows), (QStringList{"s1", "s3"}));
    EXPECT_EQ(feed.staleRefreshes, 1);
}

TEST_F(Browse, FavouritesFollowTheirOwnOrderAndWatchLaterTheSort) {
    loadCatalogue(CatalogSnapshot{{movie("1", "a", 0, 30), movie("2", "b", 0, 20), movie("3", "c", 0, 10)}});
    auto movies = make(movieBrowseKind());
    FavoritesLoaded favourites;
    FavoriteEntry stored;
    stored.streamId = "3";
    stored.streamType = StreamType::movie;
    favourites.items = {stored};
    favourites.keys = {"movie:3", "movie:1", "movie:404", "series:2"};
    feed.setFavorites(favourites);
    feed.setWatchLater(QStringList{"movie:3", "movie:2", "live:1"});
    movies->selectFavorites();
    EXPECT_EQ(items(*movies), (QStringList{"1", "3"}));  // just added ahead of stored; unknown ids dropped
    movies->selectWatchLater();
    EXPECT_EQ(items(*movies), (QStringList{"2", "3"}));
}

// What a kind's page shows: its order, filter, rows (with their titles and progress), rails and
// categories.
struct Shown {
    ContentSortOrder order;
    ContentFilterType filter;
    int count;
    QStringList rows, continueWatching, categories;
    QVariantList spotlightTitles;
    bool operator==(const Shown &) const = default;
};

Shown shown(BrowseController &c, const BrowseGridModel &grid) {
    Shown s{c.state().sortOrder, c.state().filter, c.list().count, {}, {}, {}, {}};
    for (int row = 0; row < grid.rowCount(); ++row) {
        const QModelIndex at = grid.index(row);
        s.rows << grid.data(at, BrowseGridModel::KeyRole).toString() + ' ' + grid.data(at, BrowseGridModel::TitleRole).toString() +
                      ' ' + grid.data(at, BrowseGridModel::ProgressRole).toString();
    }
    for (int i : c.state().continueWatchingItems) s.continueWatching << c.list().keyOf(i);
    for (const MediaCategory &cat : visibleCategories(c.state(), c.categories())) s.categories << cat.id.toString();
    for (const QVariant &e : c.spotlight()) s.spotlightTitles << e.toMap().value(QStringLiteral("title"));
    return s;
}

// One start of home with its three pages, over a cache read whole or in steps.
struct Start {
    std::shared_ptr<FakeCatalogueSource> source = std::make_shared<FakeCatalogueSource>();
    HomeContentController home{source, std::make_shared<AppLogger>()};
    MemoryCollectionsFeed feed;
    std::vector<std::unique_ptr<BrowseController>> kinds;
    std::vector<std::unique_ptr<BrowseGridModel>> grids;

    explicit Start(bool inSteps) {
        source->inSteps = inSteps;
        source->synced.immediate = failed("offline");
        feed.setHiddenCategoryKeys(QSet<QString>{"movie:2"});
        feed.setContinueWatching(std::vector<ContinueWatchingEntry>{progress(StreamType::movie, "17", 30, 100),
                                                                      progress(StreamType::movie, "4", 60, 100)});
        for (BrowseKind kind : {movieBrowseKind(), seriesBrowseKind(), liveBrowseKind()}) {
            kinds.push_back(std::make_unique<BrowseController>(std::move(kind), &home, &feed));
            grids.push_back(std::make_unique<BrowseGridModel>(kinds.back().get()));
        }
    }
    bool sorted() const {
        return std::none_of(kinds.begin(), kinds.end(), [](const auto &k) { return k->listing(); });
    }
    Shown page(size_t kind) { return shown(*kinds[kind], *grids[kind]); }
};

// A cold start whose cache is read in steps shows the movies page from the first screen just as
// a start that reads the whole catalogue first shows it, keeps that page (rows, sort and list)
// when the rest arrives, and leaves the other kinds, the detail and search waiting until then.
TEST(FirstScreen, ShowsTheMoviesAsTheWholeCatalogueDoes) {
    CatalogSnapshot whole;
    for (int i = 0; i < BrowseController::kWorkerThreshold + 500; ++i) {
        // Ties in the added time, which keep the catalogue's order; a cover on every third.
        Movie m = movie(QString::number(i), QStringLiteral("Title %1").arg(i), i % 10, (i * 7919) % 1000, QString::number(i % 4));
        if (i % 3 == 0) m.cover = QStringLiteral("http://img.test/%1.jpg").arg(i);
        whole.movies.push_back(m);
    }
    whole.series = {series("s1", "One"), series("s2", "Two")};
    whole.liveStreams = {channel("c1", "News", {"9"})};
    whole.movieCategories = {{"0", "Zero"}, {"1", "One"}, {"2", "Two"}, {"3", "Three"}};
    whole.seriesCategories = {{"5", "Five"}};
    whole.liveCategories = {{"9", "Nine"}};
    CatalogSnapshot part = whole;
    part.series.clear();
    part.liveStreams.clear();

    Start first(false);
    first.source->cached.immediate = ok(whole);
    first.home.load();
    ASSERT_TRUE(spinUntil([&] { return first.home.kind() == HomeContentController::Kind::HomeLoaded && first.sorted(); }));

    Start stepped(true);
    BrowseController &movies = *stepped.kinds[0];
    stepped.home.load();
    settle();
    ASSERT_TRUE(stepped.source->firstScreen);
    auto onShow = stepped.source->firstScreen(part);
    EXPECT_EQ(stepped.home.kind(), HomeContentController::Kind::HomeInitial) << "no catalogue yet";
    ASSERT_NE(stepped.home.firstScreen(), nullptr);
    EXPECT_FALSE(onShow.isReady()) << "the rest of the cache is read once the first screen is on show";
    ASSERT_TRUE(spinUntil([&] { return stepped.sorted(); }));
    ASSERT_TRUE(spinUntil([&] { return onShow.isReady(); }));
    EXPECT_TRUE(movies.firstScreen());
    EXPECT_EQ(stepped.page(0), first.page(0));
    EXPECT_EQ(stepped.page(0).rows.size(), (BrowseController::kWorkerThreshold + 500) * 3 / 4);
    EXPECT_EQ(stepped.page(0).continueWatching, (QStringList{"17", "4"}));
    for (size_t k : {1u, 2u}) {
        EXPECT_FALSE(stepped.kinds[k]->firstScreen());
        EXPECT_EQ(stepped.kinds[k]->list().count, 0) << "the other kinds wait for the whole catalogue";
    }

    // The rest arrives: the movies page keeps its list and rows without a sort, the others list theirs.
    const void *listShown = movies.list().identity;
    std::vector<bool> listing;
    QObject::connect(&movies, &BrowseController::listingChanged, [&] { listing.push_back(movies.listing()); });
    stepped.source->cached.answer(0, ok(whole));
    ASSERT_TRUE(spinUntil([&] { return stepped.home.kind() == HomeContentController::Kind::HomeLoaded && stepped.sorted(); }));
    EXPECT_EQ(stepped.home.firstScreen(), nullptr);
    EXPECT_FALSE(movies.firstScreen());
    EXPECT_EQ(movies.list().identity, listShown);
    EXPECT_EQ(listing, (std::vector<bool>{false})) << "told once that the first screen ended, never listing again";
    for (size_t k = 0; k < 3; ++k) EXPECT_EQ(stepped.page(k), first.page(k)) << "kind " << k;

    // A sort change and a filter afterwards answer alike in both starts.
    for (Start *s : {&first, &stepped}) {
        s->kinds[0]->setSort(ContentSortOrder::nameDescending);
        s->kinds[0]->selectCategory("3");
    }
    ASSERT_TRUE(spinUntil([&] { return first.sorted() && stepped.sorted(); }));
    EXPECT_EQ(stepped.page(0), first.page(0));
}

TEST_F(Browse, NothingIsListedBeforeTheCatalogueLoads) {
    auto movies = make(movieBrowseKind());
    for (auto select : {&BrowseController::selectAll, &BrowseController::selectFavorites, &BrowseController::selectWatchLater}) {
        (movies.get()->*select)();
        EXPECT_TRUE(movies->state().items->empty());
    }
    loadCatalogue(CatalogSnapshot{{movie("1", "a")}});
    movies->selectAll();
    EXPECT_EQ(items(*movies), (QStringList{"1"}));
}

}  // namespace
}  // namespace brevlin::test
