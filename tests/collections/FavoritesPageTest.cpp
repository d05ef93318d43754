// The favourites page: the join of favourites with the catalogue, the page's states offscreen,
// and the catalogue layout rules.
#include "app/collections/CatalogLayout.h"
#include "app/collections/FavoritesPage.h"
#include "app/core/FlavorConfig.h"
#include "app/frame/router/AppRouter.h"
#include "app/frame/router/RouteNames.h"
#include "tests/collections/Scripted.h"
#include "tests/frame/look/QmlHarness.h"
#include "tests/support/Coro.h"

#include <QDir>
#include <QQmlContext>
#include <gtest/gtest.h>

namespace brevlin::test {
namespace {

// Entries built here differ only in stream id, kind and age. The entry id comes from the stream id
// alone, so a movie and a series with stream id "1" both become "f-1". createdSeconds matters for
// order: the page puts the entry with the larger value first.
FavoriteEntry pageFavourite(const char *streamId, StreamType type, int64_t createdSeconds) {
    return FavoriteEntry{QStringLiteral("f-") + streamId, {}, QStringLiteral("acc-1"), streamId, type,
                         DateTime::fromMicros(createdSeconds * DateTime::kMicrosPerSecond)};
}

Movie pageMovie(const char *id, const char *name) {
    Movie m;
    m.streamId = Text(QString::fromLatin1(id));
    m.name = Text(QString::fromLatin1(name));
    return m;
}

// nullopt leaves streamId unset, while "" sets it to an empty text. The join has to turn away
// both, so the two stay distinct here.
LiveStream channel(std::optional<const char *> id, const char *name) {
    LiveStream l;
    if (id) l.streamId = Text(QString::fromLatin1(*id));
    l.name = Text(QString::fromLatin1(name));
    return l;
}

TEST(FavoritesJoin, CatalogueItemsInFavouriteOrderWithoutStrays) {
    // Given oldest first, so a result with the newest first shows that the join orders the entries
    // itself. "gone" has no movie in the catalogue, the series entry "1" must not pull in movie
    // "1", and the live entry with the empty id is there for the channel check below.
    const std::vector<FavoriteEntry> favourites{pageFavourite("1", StreamType::movie, 10), pageFavourite("2", StreamType::movie, 30),
                                                pageFavourite("gone", StreamType::movie, 40), pageFavourite("1", StreamType::series, 50),
                                                pageFavourite("", StreamType::live, 60)};
    // Id "2" occurs twice, yet one favourite must give one joined item: two items are expected,
    // not three.
    const QList<Movie> movies{pageMovie("1", "One"), pageMovie("2", "Two"), pageMovie("2", "Two again")};
    const auto joined = joinFavoritesWithCatalog<Movie>(favourites, movies, StreamType::movie,
                                                        [](const Movie &m) { return QString(m.streamId); });
    ASSERT_EQ(joined.size(), 2);
    EXPECT_EQ(QString(joined[0].name), "Two again") << "newest favourite first; a later item of the same id wins";
    EXPECT_EQ(QString(joined[1].name), "One");

    // The key function below maps a missing id to an empty string, so both channels have the same
    // key as the empty live favourite. A plain comparison of keys would match them; the join must
    // leave empty keys out.
    const QList<LiveStream> channels{channel(std::nullopt, "No id"), channel("", "Empty id")};
    EXPECT_TRUE(joinFavoritesWithCatalog<LiveStream>(favourites, channels, StreamType::live,
                                                     [](const LiveStream &l) { return l.streamId.value_or(Text()).toString(); })
                    .isEmpty())
        << "a channel without a stream id never matches";
}

TEST(CatalogLayoutRules, Table) {
    struct Case {
        double width, target;
        int columns;
    };
    // 300/150 gives 2 and 1600/190, about 8.4, gives 8. Zero, negative and too narrow widths such
    // as 100/150 still give the minimum of 2. 1e300/150 is far beyond what an int can hold and
    // ends at the cap of 10000.
    for (const Case &c : {Case{300, 150, 2}, Case{1600, 190, 8}, Case{0, 150, 2}, Case{-5, 150, 2}, Case{100, 150, 2},
                          Case{1e300, 150, 10000}})
        EXPECT_EQ(gridColumnCount(c.width, c.target), c.columns) << c.width << " / " << c.target;
    struct Panel {
        double width;
        int panel;
    };
    // Each pair sits on both sides of a step: 900 is the first width with a panel and 1280 the
    // first with the wider one. 0 means no side panel.
    for (const Panel &p : {Panel{899, 0}, Panel{900, 220}, Panel{1279, 220}, Panel{1280, 280}})
        EXPECT_EQ(catalogSidePanelWidth(p.width), p.panel) << p.width;
    // 699/150 is about 4.7 but 699/190 about 3.7, and 1500/190 is about 7.9 but 1500/150 is 10, so
    // a grid that took the other target would show a different column count.
    EXPECT_EQ(posterGridColumns(699), gridColumnCount(699, 150));
    EXPECT_EQ(posterGridColumns(1500), gridColumnCount(1500, 190));
}

using FavouritesLoadCase = ScriptedUseCase<std::optional<AccountIdParams>, std::vector<FavoriteEntry>>;
using FavouriteToggleCase = ScriptedUseCase<std::optional<CollectionToggleParams>, CollectionToggleOutcome<FavoriteTag>>;

// Runs the real page body on real controllers; only the load and toggle use cases and the account
// selection are scripted. Nothing is loaded in SetUp, so each test begins in the state before the
// first answer and moves on through loadFavourites or its own replies.
class FavoritesPageScreen : public ::testing::Test {
protected:
    void SetUp() override {
        CatalogSnapshot catalog;
        // No series are in the catalogue, so the series section has nothing to show whatever
        // favourites a test loads.
        catalog.movies = {pageMovie("1", "Arrival"), pageMovie("2", "Heat")};
        catalog.liveStreams = {channel("7", "News 24")};
        screen = std::make_shared<FavoritesScreenController>(favorites, std::make_shared<AppLogger>(), router);
        screen->setCatalog(catalog);
        // Has to come before the load: the QML text binds its screen property to the name
        // favScreen, which must already resolve when the component is created.
        harness.engine().rootContext()->setContextProperty(QStringLiteral("favScreen"), screen.get());
        root = harness.load(QStringLiteral("import QtQuick\nimport Brevlin.Collections\nFavoritesPageBody { screen: favScreen }"),
                            1100, 700);
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use root
        // without checking it.
        ASSERT_TRUE(root);
    }
    // The reply is set before load() runs; without it the scripted call would stay open until
    // answer() and runTask would have nothing to finish on. The reply stays in place for later
    // loads too, until a test replaces it.
    void loadFavourites(std::vector<FavoriteEntry> items) {
        load->reply = [items](const auto &) { return Result<std::vector<FavoriteEntry>>::success(items); };
        runTask(favorites->load());
        harness.settle(100);
    }
    // False for an item that does not exist as well as for a hidden one, since the page may either
    // leave out or hide a state. isVisible() also takes hidden parents into account.
    bool shown(const char *name) {
        auto *item = child(root, name);
        return item && item->isVisible();
    }
    // The named child must exist within the given item, because the lookup result is used
    // directly.
    QString textOf(QQuickItem *within, const char *name) { return child(within, name)->property("text").toString(); }
    // Saves the picture for people to look at; it is not compared with anything, and only a failed
    // save fails the test. The folder is made first because saving an image does not create
    // missing directories.
    void keepScreenshot(const QString &name) {
        const QString dir = qEnvironmentVariable("BREVLIN_BUILD_DIR", QDir::tempPath()) + QStringLiteral("/screenshots");
        QDir().mkpath(dir);
        EXPECT_TRUE(harness.grab().save(dir + QStringLiteral("/") + name + QStringLiteral(".png")));
    }

    QmlHarness harness;
    // Members are initialised in the order they are declared, so load and toggle have to stay
    // above favorites, which is built from them.
    std::shared_ptr<FavouritesLoadCase> load = std::make_shared<FavouritesLoadCase>();
    std::shared_ptr<FavouriteToggleCase> toggle = std::make_shared<FavouriteToggleCase>();
    std::shared_ptr<FavoritesController> favorites = std::make_shared<FavoritesController>(FavoritesController::Services{
        systemClock(), load, toggle, std::make_shared<AppLogger>(), {}, std::make_shared<ScriptedSelection>()});
    std::shared_ptr<AppRouter> router = std::make_shared<AppRouter>(std::make_shared<AppLogger>());
    std::shared_ptr<FavoritesScreenController> screen;
    QQuickItem *root = nullptr;
};

TEST_F(FavoritesPageScreen, SpinnerThenSectionsWithCountsAndEmptyTexts) {
    EXPECT_TRUE(shown("favoritesSpinner"));
    EXPECT_FALSE(shown("favoritesSections"));

    loadFavourites({pageFavourite("1", StreamType::movie, 10), pageFavourite("2", StreamType::movie, 20)});
    EXPECT_FALSE(shown("favoritesSpinner"));
    ASSERT_TRUE(shown("favoritesSections"));
    auto *movies = child(root, "moviesSection");
    auto *series = child(root, "seriesSection");
    auto *live = child(root, "liveSection");
    // Fatal, because the three section pointers are dereferenced in the checks that follow.
    ASSERT_TRUE(movies && series && live);
    EXPECT_EQ(textOf(movies, "sectionCount"), "2");
    EXPECT_FALSE(child(movies, "sectionEmpty")->isVisible());
    EXPECT_EQ(textOf(series, "sectionCount"), "0");
    EXPECT_TRUE(child(series, "sectionEmpty")->isVisible());
    EXPECT_EQ(textOf(series, "sectionEmpty"), "Nothing here yet");
    EXPECT_TRUE(child(live, "sectionEmpty")->isVisible());
    // Reads the title from the model itself, apart from what the card draws. Movie "2" was
    // favourited at 20 and movie "1" at 10, so row 0 is "Heat".
    EXPECT_EQ(screen->movies()->data(screen->movies()->index(0), FavoritesSectionModel::TitleRole), "Heat");
    // Title cards without a watched share: the newest favourite first, its icon for the missing cover.
    QQuickItem *card = child(movies, "favoriteCard");
    ASSERT_TRUE(card);
    EXPECT_EQ(card->width(), 160);
    EXPECT_EQ(textOf(card, "continueCardTitle"), "Heat");
    EXPECT_FALSE(child(card, "continueCardProgress")->isVisible());
    EXPECT_TRUE(child(card, "continueCardFallback")->isVisible());
    keepScreenshot(QStringLiteral("favorites_with_entries"));

    // A favourite added elsewhere is on the page as soon as the backend took it.
    toggle->reply = [](const auto &) {
        return Result<CollectionToggleOutcome<FavoriteTag>>::success({true, pageFavourite("7", StreamType::live, 30)});
    };
    // No load follows, and the scripted load would return just the two movies anyway. The count of
    // 1 in the live section can therefore only come from the entry in the toggle's answer.
    runTask(favorites->toggle(QStringLiteral("7"), StreamType::live));
    harness.settle(100);
    EXPECT_EQ(textOf(live, "sectionCount"), "1");
    EXPECT_FALSE(child(live, "sectionEmpty")->isVisible());
}

TEST_F(FavoritesPageScreen, FavouritesMissingFromTheCatalogueLeaveTheEmptyText) {
    // The favourites list is not empty here, but its join with the catalogue is. The page must go
    // by the join and show its one empty text instead of three empty sections.
    loadFavourites({pageFavourite("99", StreamType::movie, 10)});
    EXPECT_TRUE(shown("favoritesEmpty"));
    EXPECT_EQ(child(root, "favoritesEmpty")->property("text").toString(), "No favorites yet");
    EXPECT_FALSE(shown("favoritesSections"));
    keepScreenshot(QStringLiteral("favorites_empty"));

    // Replaced before reset() and load(), because the scripted use case looks at reply at the
    // moment it is called.
    load->reply = [](const auto &) { return Result<std::vector<FavoriteEntry>>::failure(Failure{"No source selected"}); };
    favorites->reset();
    runTask(favorites->load());
    harness.settle(50);
    EXPECT_TRUE(shown("favoritesError"));
    EXPECT_EQ(child(root, "favoritesError")->property("text").toString(), "No source selected");
}

TEST_F(FavoritesPageScreen, OpeningACardPushesTheDetailOfThatItemWithItsKind) {
    FlavorConfig::initialize();  // the detail route reads the flavour
    router->buildRouteTable();
    // Filled by the factory below, which captures it by reference; this is how the test gets at
    // the controller the router made for the pushed page.
    std::shared_ptr<ScreenController> detail;
    // Only the params the favourites push are read; the detail page itself runs in the journeys.
    router->bindScreen(routes::contentDetail, {QUrl(), [&] {
                           detail = std::make_shared<ScreenController>(std::make_shared<AppLogger>(), router);
                           return detail;
                       }});
    loadFavourites({pageFavourite("1", StreamType::movie, 10), pageFavourite("2", StreamType::movie, 20),
                    pageFavourite("7", StreamType::live, 30)});
    struct Case {
        const char *kind;
        int index;
        std::optional<StreamType> type;  // none: nothing is opened
        const char *name;
    };
    // Rows follow the newest favourite, so movie 0 is "Heat" (20) and movie 1 "Arrival" (10). The
    // rest must open nothing: the series section is empty, movie 2 is one past the end, -1 is
    // negative and "episode" is no kind the page has.
    for (const Case &c : {Case{"movie", 0, StreamType::movie, "Heat"}, Case{"movie", 1, StreamType::movie, "Arrival"},
                          Case{"live", 0, StreamType::live, "News 24"}, Case{"series", 0, std::nullopt, ""},
                          Case{"movie", 2, std::nullopt, ""}, Case{"movie", -1, std::nullopt, ""},
                          Case{"episode", 0, std::nullopt, ""}}) {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.index));
        // Cleared so that the controller of an earlier case cannot pass for a new push.
        detail.reset();
        // Taken anew for each case, as pages opened by earlier cases stay on the stack. In the
        // cases that open nothing the current route is still the detail page, so only an unchanged
        // depth shows that nothing was pushed.
        const int depth = router->depth();
        screen->open(QString::fromLatin1(c.kind), c.index);
        harness.settle(20);
        if (!c.type) {
            EXPECT_EQ(router->depth(), depth);
            continue;
        }
        ASSERT_EQ(router->currentRouteName(), routes::contentDetail);
        ASSERT_TRUE(detail);
        // The pointer form of any_cast gives null for params of another type instead of throwing,
        // so the check below can report it.
        const auto *params = std::any_cast<ContentDetailParams>(&detail->params());
        ASSERT_TRUE(params);
        EXPECT_EQ(params->type, *c.type);
        // The item has to be read as the type that was pushed: value<T>() yields a default object
        // for an unrelated type, whose name would not match.
        const QString name = *c.type == StreamType::live ? QString(params->item.value<LiveStream>().name)
                                                         : QString(params->item.value<Movie>().name);
        EXPECT_EQ(name, QString::fromLatin1(c.name));
    }
}

}  // namespace
}  // namespace brevlin::test
