// The search route's controller (debounce, the "search" event, scopes and sections, recent terms,
// opening a result) and the player panels' season and list rules.

#include "app/browse/PlayerPanels.h"
#include "app/browse/SearchScreen.h"
#include "app/core/FlavorConfig.h"
#include "app/frame/router/AppRouter.h"
#include "app/frame/router/RouteNames.h"
#include "app/frame/router/RoutePage.h"
#include "tests/browse/BrowseFixture.h"
#include "tests/support/FakeClock.h"

#include <gtest/gtest.h>

namespace brevlin::test {
namespace {

using namespace std::chrono_literals;

// Keeps logged events in memory in call order. The coroutine never suspends, so an event is in the
// list as soon as logEvent returns and a test can read it without running the event loop.
class RecordingAnalytics final : public AnalyticsService {
public:
    std::vector<std::pair<QString, Json>> events;
    QCoro::Task<void> logEvent(QString name, Json parameters) override {
        events.emplace_back(name, parameters);
        co_return;
    }
};

// The router and the screen share one fake clock, so advancing it drives the debounce without real
// waiting. Members are initialised in declaration order: clock and logger must stay above the
// router built from them.
struct SearchFixture : ::testing::Test {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<AppLogger> logger = std::make_shared<AppLogger>();
    std::shared_ptr<AppRouter> router = std::make_shared<AppRouter>(logger, clock);
    std::shared_ptr<RecordingAnalytics> analytics = std::make_shared<RecordingAnalytics>();
    std::shared_ptr<MemoryCollectionsFeed> feed = std::make_shared<MemoryCollectionsFeed>();
    RecentStore recent;
    std::shared_ptr<SearchScreen> screen;

    // Sets the params before onStart, so the controller starts with its section and catalogue in
    // place. The snapshot is moved into a shared const pointer because the params carry it inside
    // a QVariant. A previous screen is replaced without being disposed, so a test that opens
    // several disposes each one itself.
    void open(CatalogSnapshot catalogue, int section = 0) {
        SearchScreenServices s{feed, recent.calls(), analytics, clock};
        screen = std::make_shared<SearchScreen>(std::move(s), logger, router);
        screen->setParams(SearchPageParams{section, QVariant::fromValue(std::make_shared<const CatalogSnapshot>(std::move(catalogue)))});
        screen->onStart();
        settle();
    }
    // Advances by exactly the search debounce, so results are ready on return. The "search" event
    // needs a longer wait, which the event test does by hand.
    void type(const QString &text) {
        screen->onQueryChanged(text);
        clock->advance(SearchScreen::kDebounce);
    }
    // Reduces the events to their query lengths. A missing parameter becomes -1, which no real
    // query can have, so it shows up as a mismatch instead of passing for a short query.
    std::vector<int> loggedLengths() const {
        std::vector<int> out;
        for (const auto &[name, params] : analytics->events) {
            EXPECT_EQ(name, "search");
            out.push_back(params.value("query_length", -1));
        }
        return out;
    }
    // The pointer is still null when a test ends before open().
    void TearDown() override {
        if (screen) screen->onDispose();
    }
};

// Only the number of movies varies. One series and one of the two channels match "matrix"; "News"
// is there to be filtered out. The matching channel sits in category 9, which the visibility test
// hides as "live:9".
CatalogSnapshot matrixCatalogue(int movies) {
    CatalogSnapshot s;
    for (int i = 0; i < movies; ++i) s.movies << movie(QString::number(i), "Matrix " + QString::number(i));
    s.series << series("s1", "Matrix Stories");
    s.liveStreams << channel("c1", "Matrix TV", {Text("9")}) << channel("c2", "News", {Text("1")});
    return s;
}

TEST_F(SearchFixture, TheSearchEventWaitsForTypingToSettleAndNeverRepeatsAQuery) {
    open(matrixCatalogue(3));
    screen->onQueryChanged("ma");
    clock->advance(1200ms);
    EXPECT_EQ(loggedLengths(), std::vector<int>{2});

    // A third letter within the delay replaces the pending event.
    screen->onQueryChanged("mat");
    // After 600 ms the event for "mat" is still pending. If the next keystroke did not cancel it,
    // a 3 would be logged between the 2 and the 4.
    clock->advance(600ms);
    screen->onQueryChanged("matr");
    clock->advance(1200ms);
    EXPECT_EQ(loggedLengths(), (std::vector<int>{2, 4}));

    // Clearing cancels a pending event; the logged query again logs nothing, in any case.
    screen->onQueryChanged("matri");
    screen->clearQuery();
    clock->advance(2s);
    // The query is trimmed and compared without case against the last logged one, "matr". Clearing
    // the box in between does not forget that query, while query() keeps the typed capitals.
    screen->onQueryChanged(" MATR ");
    clock->advance(2s);
    EXPECT_EQ(loggedLengths(), (std::vector<int>{2, 4}));
    EXPECT_EQ(screen->query(), "MATR");

    // One character is searched but neither logged nor remembered.
    screen->onQueryChanged("m");
    clock->advance(2s);
    // Asks for the term to be stored explicitly, so the zero record count comes from the length
    // rule and not from a missing call.
    screen->rememberCurrentSearch();
    settle();
    EXPECT_TRUE(screen->hasResults());
    EXPECT_EQ(loggedLengths().size(), 2u);
    EXPECT_EQ(recent.records, 0);
}

TEST_F(SearchFixture, ResultsFollowTheQueryAfterTheDebounceAndEmptyAtOnce) {
    open(matrixCatalogue(2));
    screen->onQueryChanged("matrix");
    EXPECT_FALSE(screen->hasResults());  // the first keystroke shows none until the search runs
    clock->advance(199ms);
    EXPECT_FALSE(screen->hasResults());
    clock->advance(1ms);
    EXPECT_EQ(screen->results().movies.size(), 2u);
    // The total comes first, then movies, series and channels: 2 + 1 + 1 = 4.
    EXPECT_EQ(screen->counts(), (QVariantList{4, 2, 1, 1}));
    // Blank input trims to an empty query. The clock is not advanced, so the old results must go
    // at once and not after the debounce.
    screen->onQueryChanged("   ");
    EXPECT_EQ(screen->query(), "");
    EXPECT_EQ(screen->results(), SearchResults{});
}

TEST_F(SearchFixture, TheIndexTakesTheVisibilityOfItsFirstSearch) {
    // Must be set before the first search, which is when the index takes its visibility. Unhiding
    // the category later leaves the index as it was, so "matrix tv" still finds no channel.
    feed->setHiddenCategoryKeys(QSet<QString>{"live:9"});
    open(matrixCatalogue(1));
    type("matrix");
    EXPECT_TRUE(screen->results().channels.empty());
    feed->setHiddenCategoryKeys(QSet<QString>{});
    type("matrix tv");
    EXPECT_TRUE(screen->results().channels.empty());
}

TEST_F(SearchFixture, ScopesAndSectionsFollowTheHomeSectionAndTheCounts) {
    struct Case {
        int homeSection;
        int scope;
        std::vector<SearchScope> sections;
    };
    const Case cases[] = {
        {0, 0, {SearchScope::movies, SearchScope::series, SearchScope::channels}},
        {1, 0, {SearchScope::series, SearchScope::movies, SearchScope::channels}},
        {3, 0, {SearchScope::channels, SearchScope::movies, SearchScope::series}},  // opened from settings
        {2, 2, {SearchScope::series}},
    };
    for (const auto &c : cases) {
        open(matrixCatalogue(25), c.homeSection);
        type("matrix");
        // Scope 0 shows all kinds with the home section's kind leading; a single scope leaves just
        // its own section.
        screen->selectScope(c.scope);
        EXPECT_EQ(screen->shownSections(), c.sections) << c.homeSection << " " << c.scope;
        // The next open() overwrites the pointer and TearDown reaches only the last screen, so
        // each one is disposed here.
        screen->onDispose();
    }

    // Scope all shows 9 of 25 movies; the movie scope shows all of them and survives a new query.
    open(matrixCatalogue(25));
    type("matrix");
    EXPECT_EQ(screen->movieResults()->rowCount(), 9);
    screen->selectScope(int(SearchScope::movies));
    EXPECT_EQ(screen->movieResults()->rowCount(), 25);
    // "Matrix 21" also contains a 1 but is not among the 11, so the query has to match as a whole
    // phrase.
    type("matrix 1");
    EXPECT_EQ(screen->scope(), SearchScope::movies);
    EXPECT_EQ(screen->movieResults()->rowCount(), 11);  // 1 and 10..19

    // Series while only movies match: no section, the no-results view under the chips.
    type("matrix 2");
    // "matrix 2" matches six movies, 2 and 20 to 24, and no series. hasResults() looks at all
    // kinds, so it stays true while the chosen scope has nothing to show.
    screen->selectScope(int(SearchScope::series));
    EXPECT_TRUE(screen->hasResults());
    EXPECT_TRUE(screen->shownSections().empty());
}

TEST_F(SearchFixture, OpeningAResultRemembersTheQueryAndPushesItsDetail) {
    // Only the params the search pushes are read; the detail page itself runs in the journeys.
    router->bindScreen(routes::contentDetail,
                       {QUrl("qrc:/unused.qml"), [this] { return std::make_shared<ScreenController>(logger, router); }});
    router->buildRouteTable();
    FlavorConfig::initialize();  // the detail route reads the flavour for its layout
    open(matrixCatalogue(2));
    type("tv");
    // The index counts within the channel results, where "Matrix TV" is the only match for "tv".
    screen->openResult(int(SearchScope::channels), 0);
    settle();
    EXPECT_EQ(recent.terms, QStringList{"tv"});
    ASSERT_FALSE(router->stack().empty());
    ASSERT_TRUE(router->stack().back()->controller());
    // The pointer form of any_cast gives null on another type instead of throwing, so the
    // assertion below can report it.
    const auto *params = std::any_cast<ContentDetailParams>(&router->stack().back()->controller()->params());
    ASSERT_TRUE(params);
    EXPECT_EQ(params->type, StreamType::live);
    EXPECT_EQ(params->item.value<LiveStream>().name, Text("Matrix TV"));
    // The single item is the whole catalogue as a shared snapshot, not the list of results.
    ASSERT_EQ(params->items.size(), 1);
    EXPECT_EQ(params->items.front().value<std::shared_ptr<const CatalogSnapshot>>()->movies.size(), 2);

    // A picked recent term fills the box, searches and is remembered again.
    screen->pickRecent("matrix");
    clock->advance(SearchScreen::kDebounce);
    settle();
    EXPECT_EQ(screen->fieldText(), "matrix");
    EXPECT_EQ(screen->results().movies.size(), 2u);
    EXPECT_EQ(recent.terms.front(), "matrix");
    // The flavour is set through static calls and would otherwise carry over into later tests.
    FlavorConfig::TEST_reset();
}

PanelItem panelEpisode(std::optional<int> season, QString title) { return {title.toLower(), title, {}, season}; }

TEST(PlayerPanels, EpisodePanelShowsOneSeasonAndLabelsItsTiles) {
    struct Case {
        const char *name;
        std::vector<PanelItem> items;
        int currentIndex;
        std::optional<int> choice;
        std::vector<int> seasons;
        std::optional<int> shown;
        std::vector<EpisodePanelTile> tiles;
    };
    const std::vector<PanelItem> mixed{panelEpisode(2, "A"), panelEpisode(1, "B"), panelEpisode(2, "C")};
    const Case cases[] = {
        {"playing season", mixed, 0, {}, {1, 2}, 2, {{0, "1. A", true}, {2, "2. C", false}}},
        {"picked season", mixed, 0, 1, {1, 2}, 1, {{1, "1. B", false}}},
        {"no season numbers", {panelEpisode({}, "X"), panelEpisode({}, "Y")}, 1, {}, {}, {}, {{0, "1. X", false}, {1, "2. Y", true}}},
        {"index outside", mixed, 7, {}, {1, 2}, 1, {{1, "1. B", false}}},
        {"empty", {}, 0, {}, {}, {}, {}},
    };
    for (const auto &c : cases) {
        // Seasons come out sorted and without repeats. A tile keeps its index in the full list,
        // but its label counts within the season: C has index 2 and reads "2. C" because A is the
        // first of season 2. An index outside the list falls back to the lowest season, with no
        // tile marked as playing.
        const EpisodePanelView v = episodePanelView(c.items, c.currentIndex, c.choice);
        EXPECT_EQ(v.seasons, c.seasons) << c.name;
        EXPECT_EQ(v.shownSeason, c.shown) << c.name;
        EXPECT_EQ(v.tiles, c.tiles) << c.name;
    }
}

TEST(PlayerPanels, ListsAndTitlesOfThePlaylistAndChannelPanels) {
    const std::vector<PanelItem> one{panelEpisode({}, "News")};
    EXPECT_FALSE(panelListsItems(1));  // a single movie or channel: only the header, no category
    EXPECT_TRUE(panelListsItems(2));
    // The category name wins; without one the current item's title is used, and an index outside
    // the list gives an empty title.
    EXPECT_EQ(channelPanelTitle("Sports", one, 0), "Sports");
    EXPECT_EQ(channelPanelTitle("", one, 0), "News");
    EXPECT_EQ(channelPanelTitle("", one, 3), "");

    // The model reads the player's item maps and forgets a season pick when told -1.
    PlayerPanelModel model;
    model.setItems({QVariantMap{{"id", "e1"}, {"title", "Pilot"}, {"season", 1}}, QVariantMap{{"id", "e2"}, {"title", "Two"}, {"season", 2}}});
    // Index 1 is the season 2 episode, so with no pick the shown season follows the playing item.
    model.setCurrentIndex(1);
    EXPECT_EQ(model.shownSeason(), 2);
    model.setSeasonChoice(1);
    EXPECT_EQ(model.episodeTiles().front().toMap().value("label"), "1. Pilot");
    model.setSeasonChoice(-1);
    EXPECT_EQ(model.shownSeason(), 2);
}

}  // namespace
}  // namespace brevlin::test
