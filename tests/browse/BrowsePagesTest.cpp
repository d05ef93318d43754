// The home screen's desktop pages under a real scene: a catalogue of a few thousand items shown
// from the cache, a category, a sort, searches with and without results, the refresh and line
// toasts, the width rules of the page, and the grid's lazy delegates over 100,000 movies.
// Screenshots go to <build>/screenshots/browse/.

#include "app/browse/HomeScreen.h"
#include "app/core/FlavorConfig.h"
#include "app/frame/router/RouteNames.h"
#include "app/frame/router/AppRouter.h"
#include "tests/browse/BrowseFixture.h"
#include "tests/frame/look/QmlHarness.h"
#include "tests/support/FakeClock.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlContext>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>
#include <gtest/gtest.h>

namespace brevlin::test {
namespace {

// Derives everything from the index, so the tests can work out their counts by hand. There are 12
// categories of each kind and movie i goes to category i % 12, so 3000 movies put 250 in each. Two
// catalogues of different size share the same leading items, which lets a bigger one stand for a
// refresh that added titles.
CatalogSnapshot bigCatalogue(int movies, int shows, int channels) {
    CatalogSnapshot s;
    const QStringList words{"Night", "River", "Çay", "Star", "Winter", "Lost", "City", "Ocean", "Fire", "Game"};
    for (int i = 0; i < 12; ++i) {
        s.movieCategories.push_back({QString::number(i), "Genre " + QString::number(i)});
        s.liveCategories.push_back({QString::number(i), "Channels " + QString::number(i)});
        s.seriesCategories.push_back({QString::number(i), "Shows " + QString::number(i)});
    }
    // Two words and the number make up a name: movie 21 is "River Çay 21" and movie 101 is "River
    // Night 101". The pair of words repeats every 100 movies, which is what the search counts
    // below rest on. The number keeps names unique, and the time grows by 60 s per movie.
    for (int i = 0; i < movies; ++i)
        s.movies << movie(QString::number(i), words[i % 10] + " " + words[(i / 10) % 10] + " " + QString::number(i), (i % 7) * 1.3,
                          1'600'000'000 + i * 60, QString::number(i % 12));
    for (int i = 0; i < shows; ++i) s.series << series(QString::number(i), "Show " + words[i % 10] + " " + QString::number(i));
    // Channel names start with "TV", which the TV route test relies on to notice a name shown on a
    // card.
    for (int i = 0; i < channels; ++i) s.liveStreams << channel(QString::number(i), "TV " + words[i % 10] + " " + QString::number(i), {Text(QString::number(i % 12))});
    return s;
}

// Members are built in declaration order and destroyed in reverse, so the order here matters: the
// clock comes before the toasts and the logger before the router. The toasts and the router still
// go before the QML engine does, which is why TearDown empties the scene first.
struct Pages : ::testing::Test {
    // The scene goes first at teardown, before the controllers it binds to.
    std::shared_ptr<HomeScreen> home;
    QmlHarness qml;
    // Shared by the toasts and the home screen. A test moves it with advance() instead of
    // sleeping, while qml.settle() lets real time pass for the scene.
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    // A call is answered at once when its `immediate` result was set beforehand; otherwise it
    // stays pending until the test calls answer() with the index of the call, 0 being the first.
    std::shared_ptr<FakeCatalogueSource> source = std::make_shared<FakeCatalogueSource>();
    std::shared_ptr<MemoryCollectionsFeed> feed = std::make_shared<MemoryCollectionsFeed>();
    std::shared_ptr<AppLogger> logger = std::make_shared<AppLogger>();
    std::shared_ptr<AppRouter> router = std::make_shared<AppRouter>(logger);
    // The home screen gets a plain pointer to this, so the screen has to be disposed while the
    // fixture is still whole.
    ToastHost toasts{clock};
    RecentStore recent;
    // The scene of the latest load. Another open() replaces it, so items looked up under the old
    // root must not be used after that.
    QQuickItem *root = nullptr;

    // testHome and testToasts are context properties set by makeHome, which therefore has to run
    // before the scene is loaded.
    static inline const QString kDesktop = "Item { HomeShellView { anchors.fill: parent; home: testHome }\n"
                                           "       ToastLayer { host: testToasts } }";
    static inline const QString kCompact = "CompactHomeView { home: testHome }";

    // False: the test answers the cache read itself.
    bool cacheAnswersAtOnce = true;

    // Builds the controller without starting it: open() starts it itself, while openRoute() leaves
    // that to the page. Without a line notice requester the screen gets a null one.
    void makeHome(CatalogSnapshot catalogue, std::shared_ptr<LineNoticeRequester> lineNotice = {}) {
        if (cacheAnswersAtOnce) source->cached.immediate = ok(std::move(catalogue));
        HomeScreenServices s;
        s.catalogue = source;
        s.collections = feed;
        s.toasts = &toasts;
        s.clock = clock;
        s.lineNotice = std::move(lineNotice);
        s.recentSearches = recent.calls();
        // The old controller is held until the end of this function, so testHome already points at
        // the new one when the old one is released. This matters in tests that open more than
        // once, where the previous scene is still loaded at this point.
        auto previous = std::exchange(home, std::make_shared<HomeScreen>(std::move(s), logger, router));
        qml.engine().rootContext()->setContextProperty("testHome", home.get());
        qml.engine().rootContext()->setContextProperty("testToasts", &toasts);
    }
    // The scene is loaded before the controller starts, so the pages are already bound when the
    // first data arrives. An ASSERT that fails in here leaves this helper and not the calling
    // test, which goes on to its own checks.
    void open(CatalogSnapshot catalogue, int w = 1440, int h = 900, const QString &view = kDesktop,
              std::shared_ptr<LineNoticeRequester> lineNotice = {}) {
        makeHome(std::move(catalogue), std::move(lineNotice));
        root = qml.load("import QtQuick\nimport Brevlin.Frame\nimport Brevlin.Browse\n" + view, w, h);
        ASSERT_TRUE(root);
        home->onStart();
        waitForLists();
    }
    // The "home" route's own page for the flavour, over this fixture's controller, which the
    // page starts.
    void openRoute(CatalogSnapshot catalogue, int w, int h) {
        makeHome(std::move(catalogue));
        router->buildRouteTable();
        router->bindScreen(routes::home, {homeScreenPage(), [this] { return home; }});
        router->pushNamed(routes::home, {}, true);
        // The page object exists once the route is pushed, so it is read from the top of the stack
        // after pushNamed.
        qml.engine().rootContext()->setContextProperty("testPage", router->stack().back().data());
        // setSource with a property map gives the page its `page` value at creation, so its
        // bindings never see it unset.
        root = qml.load("import QtQuick\nLoader { Component.onCompleted: setSource(testPage.screenUrl, { page: testPage }) }", w, h);
        ASSERT_TRUE(root);
        waitForLists();
    }
    // The first settle gives a load time to begin, since before that no list reports that it is
    // listing. The second, after a sort on the worker, lets the views build their tiles from the
    // new rows.
    void waitForLists() {
        qml.settle(150);
        // A large list is sorted on a worker: its page shows once the sort landed.
        auto listing = [&] { return home->movies()->listing() || home->seriesController()->listing() || home->live()->listing(); };
        // A small catalogue is usually listed by now and skips the wait.
        if (listing()) {
            ASSERT_TRUE(spinUntil([&] { return !listing(); }));
            qml.settle(100);
        }
    }
    void TearDown() override {
        qml.load("import QtQuick\nItem {}");  // the scene goes before what it binds to
        // Null when a test ended before makeHome. Disposal comes after the scene is gone and while
        // the toasts, the feed and the source still exist; the source is finished last.
        if (home) home->onDispose();
        source->finish();
    }
    void shot(const QString &name) { qml.saveShot("browse", name); }
    // The one title in continue watching: a movie watched `seconds` of `total`.
    void watchMovie(const QString &id, int64_t seconds, int64_t total) {
        ContinueWatchingEntry e;
        e.streamType = StreamType::movie;
        e.streamId = id;
        e.duration = seconds;
        e.totalDuration = total;
        feed->setContinueWatching(std::vector<ContinueWatchingEntry>{e});
        qml.settle(150);
    }
    QString text(const char *name) { return textOf(root, name); }
    // Sends a real wheel event to the centre of the item, so it passes through the window's own
    // delivery. The angle is in Qt's eighths of a degree: 120 is one notch, and a negative value
    // scrolls down. The pixel delta stays empty, as with an ordinary mouse wheel.
    void wheel(QQuickItem *over, int angle) {
        const QPointF at = over->mapToScene(QPointF(over->width() / 2, over->height() / 2));
        QWheelEvent event(at, at, QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QGuiApplication::sendEvent(&qml.window(), &event);
        qml.settle(50);
    }
    void key(Qt::Key k) {
        QTest::keyClick(&qml.window(), k);
        qml.settle(30);
    }
    // Null when nothing in the window has the focus.
    QQuickItem *focused() { return qml.window().activeFocusItem(); }
};

TEST_F(Pages, HomeShowsTheCachedCatalogueAndAnswersCategoriesSortsAndSearch) {
    open(bigCatalogue(3000, 400, 1200));
    ASSERT_EQ(home->content()->kind(), HomeContentController::Kind::HomeLoaded);
    EXPECT_EQ(home->movieGrid()->rowCount(), 3000);
    ASSERT_TRUE(child(root, "browseSidePanel"));
    // The window is 1440 wide, past the 1280 step where the panel grows from 220 to 280.
    EXPECT_EQ(child(root, "browseSidePanel")->width(), 280);
    shot("home-dark");
    qml.setTheme("light");
    shot("home-light");
    qml.setTheme("dark");

    home->movieEntries()->activate(4);  // the first category, after three rails and "all"
    qml.settle();
    EXPECT_EQ(home->movies()->state().filter, ContentFilterType::category);
    // Category 0 holds movies 0, 12, 24 and so on up to 2988, which is 250 of the 3000.
    EXPECT_EQ(home->movieGrid()->rowCount(), 250);
    shot("category-selected");

    home->movies()->setSort(ContentSortOrder::nameAscending);
    qml.settle();
    EXPECT_EQ(text("sortLabel"), qml.translations().text("sort_name_asc"));
    shot("sort-chosen");

    // Back to the full list before searching. The matches for the next search are movies 1, 101,
    // 201 and so on, all odd, so category 0 with its multiples of 12 holds none of them.
    home->movies()->selectAll();
    home->search()->onTextChanged("river nig");
    // The search runs after a delay counted on the fake clock; without this step the grid would
    // still show the unfiltered list.
    clock->advance(std::chrono::milliseconds(200));
    qml.settle();
    // "river nig" needs River followed by Night, that is a number ending in 01: one in every 100,
    // so 30 of 3000. "Night River" titles such as movie 10 have the words the other way round and
    // do not count.
    EXPECT_EQ(home->movieGrid()->rowCount(), 30);
    EXPECT_TRUE(text("resultCount").startsWith("30"));
    shot("search-results");
    home->search()->onTextChanged("2999");
    clock->advance(std::chrono::milliseconds(200));
    qml.settle();
    // Movie 2999 alone has these digits in its name, which also checks the singular form of the
    // text.
    EXPECT_EQ(text("resultCount"), "1 result");
    home->search()->onTextChanged("zzzz");
    clock->advance(std::chrono::milliseconds(200));
    qml.settle();
    EXPECT_EQ(home->movieGrid()->rowCount(), 0);
    EXPECT_TRUE(child(root, "gridEmpty")->isVisible());
    shot("search-none");

    // Switching tabs clears the search.
    home->shell()->selectTab(2);
    qml.settle();
    EXPECT_EQ(home->search()->query(), "");
    // All 1200 channels are back, so the search that had emptied the movie grid does not filter
    // the live one.
    EXPECT_EQ(home->liveGrid()->rowCount(), 1200);
    shot("live-channels");
}

// Home's first screen: the movies page shows from the categories and movies alone, and what
// needs the whole catalogue waits for it: the detail opens once it is loaded, search not before.
TEST_F(Pages, TheFirstScreenShowsTheMoviesAndTheDetailWaitsForTheWholeCatalogue) {
    const CatalogSnapshot whole = bigCatalogue(3000, 400, 1200);
    // The first step carries the movies and the categories of every kind, but no shows and no
    // channels yet.
    CatalogSnapshot part = whole;
    part.series.clear();
    part.liveStreams.clear();
    // Both switches are set before open(), because onStart() asks for the cache right away. The
    // read then stays pending, and the source keeps the callback for the first screen.
    cacheAnswersAtOnce = false;
    source->inSteps = true;
    router->buildRouteTable();
    open(whole);
    ASSERT_TRUE(source->firstScreen);
    // Plays the first step of the cache read by hand. The whole catalogue is still outstanding
    // until answer(0, ...) below.
    auto onShow = source->firstScreen(part);
    waitForLists();
    EXPECT_EQ(home->content()->kind(), HomeContentController::Kind::HomeInitial);
    EXPECT_EQ(home->movieGrid()->rowCount(), 3000);
    QQuickItem *grid = child(root, "browseGrid");
    ASSERT_TRUE(grid);
    EXPECT_TRUE(grid->isVisible());
    EXPECT_EQ(home->seriesGrid()->rowCount(), 0);

    // Both are asked for too early, the search last. Had the search been kept for later as the
    // detail is, it would have ended up on top of the detail.
    home->openContentDetail("movie", 0);
    home->openSearch();
    qml.settle();
    EXPECT_EQ(router->depth(), 0) << "neither the detail nor search before the whole catalogue";
    source->cached.answer(0, ok(whole));
    waitForLists();
    EXPECT_EQ(home->seriesGrid()->rowCount(), 400);
    // The detail asked for earlier opens by itself once the catalogue is whole, and the search
    // request was dropped.
    EXPECT_EQ(router->currentRouteName(), routes::contentDetail);
}

TEST_F(Pages, RefreshNoticesBecomeOneToastEach) {
    open(bigCatalogue(50, 5, 20));
    // The background refresh failed: a retry toast for 8 s.
    source->synced.answer(0, failed("error_network_connection"));
    qml.settle();
    EXPECT_EQ(toasts.current().value("message").toMap().value("key"), "home_refresh_failed");
    // The failed refresh still leaves the feed reloaded twice by now; the manual refresh that
    // follows brings the third.
    EXPECT_EQ(feed->reloads, 2);
    shot("refresh-failed-toast");
    toasts.actionTapped();  // retry: a manual refresh
    qml.settle();
    // An assertion and not an expectation, because answering call 0 below needs a pending call.
    ASSERT_EQ(source->refreshed.calls(), 1);
    CatalogSnapshot grown = bigCatalogue(55, 5, 20);
    source->refreshed.answer(0, ok(grown));
    qml.settle();
    const QVariantMap message = toasts.current().value("message").toMap();
    EXPECT_EQ(message.value("key"), "home_refresh_new_items");
    // 55 movies against 50, with the shows and channels unchanged, so the toast counts 5 new
    // titles.
    EXPECT_EQ(message.value("args").toMap().value("n").toInt(), 5);
    EXPECT_EQ(feed->reloads, 3);
}

TEST_F(Pages, TheDesktopErrorViewRetriesWithTheStorageRecovery) {
    // Set before open(), so the very first read of the account fails. The catalogue in the cache
    // is fine, and it is what the retry later loads.
    source->active.immediate = Result<ActiveAccount>::failure(Failure{"home_error_secure_storage_unavailable"});
    open(bigCatalogue(10, 1, 1));
    auto *error = child(root, "homeError");
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isVisible());
    shot("storage-error");
    // The account has to be readable before the retry is sent, since the retry reads it again.
    source->active.immediate = Result<ActiveAccount>::success(ActiveAccount{account()});
    QMetaObject::invokeMethod(error, "retry");
    qml.settle(100);
    // The retry went through the reset of the storage, and did so once.
    EXPECT_EQ(source->resets, 1);
    EXPECT_EQ(home->content()->kind(), HomeContentController::Kind::HomeLoaded);
}

// Reports an expired line for any account. Loading does nothing, because the answer is fixed and
// needs no panel to talk to.
class ExpiredPanel final : public PanelInfoSource {
public:
    QCoro::Task<void> loadPanelInfo(AccountCredentials, bool) override { co_return; }
    std::optional<ServerInfo> infoFor(const QString &) const override {
        ServerInfo info;
        info.status = "Expired";
        return info;
    }
};

TEST_F(Pages, AnExpiredLineShowsItsToast) {
    // Kept here so the test can look into it after the notice store has used it.
    auto storage = std::make_shared<MemoryProtectedStorage>();
    open(bigCatalogue(40, 4, 10), 1280, 800, kDesktop,
         std::make_shared<LineNoticeRequester>(std::make_shared<ExpiredPanel>(), std::make_shared<PanelNoticeStore>(storage, clock),
                                               clock));
    EXPECT_EQ(toasts.current().value("message").toMap().value("key"), "home_line_expired");
    // Showing the notice leaves one record in the storage.
    EXPECT_EQ(storage->values().size(), 1u);
    shot("line-expired-toast");
}

TEST_F(Pages, ThePageFollowsTheWidthRules) {
    struct Case {
        int width;
        bool chips;
        int panel;
    };
    // The pairs sit on either side of the two steps: 899 and 900 switch from the chip row to the
    // side panel, 1279 and 1280 widen the panel from 220 to 280. A panel of 0 stands for a hidden
    // one.
    for (const Case c : {Case{899, true, 0}, Case{900, false, 220}, Case{1279, false, 220}, Case{1280, false, 280}}) {
        SCOPED_TRACE(c.width);
        // Each width gets a new controller and a new scene, so nothing carries over from the case
        // before.
        open(bigCatalogue(30, 3, 10), c.width, 700);
        EXPECT_EQ(child(root, "browseChipRow")->isVisible(), c.chips);
        EXPECT_EQ(child(root, "browseSidePanel")->isVisible(), c.panel > 0);
        if (c.panel) {
            EXPECT_EQ(child(root, "browseSidePanel")->width(), c.panel);
        }
    }
    shot("narrow-chip-row");
}

// At 800 wide the categories run past the chip row: its edges say so and their arrows scroll it.
TEST_F(Pages, AChipRowThatRunsPastTheWindowShowsWhereMoreLies) {
    open(bigCatalogue(30, 3, 10), 800, 600);
    auto *row = child<QQuickItem>(root, "browseChipRow");
    ASSERT_TRUE(row && row->isVisible());
    // A precondition of the test: if the chips fitted, the arrows would rightly be hidden and the
    // checks below would say nothing.
    ASSERT_GT(row->property("contentWidth").toDouble(), row->width()) << "the fixture's chips fit: no case to test";
    auto *before = child<QQuickItem>(root, "chipsMoreBefore");
    auto *after = child<QQuickItem>(root, "chipsMoreAfter");
    ASSERT_TRUE(before && after) << "nothing says the row goes on";
    EXPECT_FALSE(before->isVisible());
    EXPECT_TRUE(after->isVisible());
    shot("chip-row-800");
    // Clicks near the arrow's right edge until it hides at the end of the row. Each click must
    // move the row, and the limit of 20 turns an arrow that stays visible into a failure instead
    // of an endless loop.
    for (int i = 0; i < 20 && after->isVisible(); ++i) {
        const double x = row->property("contentX").toDouble();
        QTest::mouseClick(&qml.window(), Qt::LeftButton, Qt::NoModifier,
                          after->mapToScene(QPointF(after->width() - 12, after->height() / 2)).toPoint());
        qml.settle(50);
        ASSERT_GT(row->property("contentX").toDouble(), x) << "the arrow did not scroll the row";
    }
    EXPECT_FALSE(after->isVisible()) << "at the row's end";
    EXPECT_TRUE(before->isVisible());
}

TEST_F(Pages, ScrollingTheGridBuildsOnlyTheTilesOnScreen) {
    open(bigCatalogue(100'000, 0, 0));
    auto *grid = child<QQuickItem>(root, "browseGrid");
    ASSERT_TRUE(grid);
    // Taken after the first screen is built, so the difference counts the reads caused by the
    // scroll alone.
    const int before = home->movieGrid()->dataCalls();
    const double screen = grid->height();
    grid->setProperty("contentY", grid->property("contentY").toDouble() + screen);
    qml.settle(100);
    const int built = home->movieGrid()->dataCalls() - before;
    // Rows that can be partly visible, plus one, times the columns. With a grid 800 high, cells
    // 300 high and 7 columns that is (3 + 1) * 7 = 28, and the limit below would be 84.
    const int perScreen = int(std::ceil(screen / grid->property("cellHeight").toDouble()) + 1) *
                          int(std::round(grid->width() / grid->property("cellWidth").toDouble()));
    std::printf("[ figures ] tiles built while scrolling one screenful of 100000 movies: %d (a screen holds about %d)\n",
                built, perScreen);
    // Zero would mean that the scroll had no effect and the upper limit proved nothing.
    EXPECT_GT(built, 0);
    // Three screens leave room for tiles built beyond the visible edge, yet stay far below the
    // 100,000 rows of the model.
    EXPECT_LE(built, perScreen * 3);
}

// Collections, progress and a refreshed list change the grid's rows in place: the grid stays
// where the user scrolled it and keeps the focused tile.
TEST_F(Pages, TheGridKeepsItsPlaceWhileItsRowsChange) {
    CatalogSnapshot catalogue = bigCatalogue(3000, 0, 0);
    open(catalogue);
    auto *grid = child<QQuickItem>(root, "browseGrid");
    ASSERT_TRUE(grid);
    BrowseGridModel *model = home->movieGrid();
    grid->setProperty("currentIndex", 1500);
    // Mode 0 is GridView.Beginning: the row of movie 1500 is put at the top of the view.
    QMetaObject::invokeMethod(grid, "positionViewAtIndex", Q_ARG(int, 1500), Q_ARG(int, 0));
    qml.settle();
    const double scrolled = grid->property("contentY").toDouble();
    ASSERT_GT(scrolled, 10'000);
    // The spies start after the grid is filled, so they see later changes only. A model reset is
    // what would make the view lose its position.
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removes(model, &QAbstractItemModel::rowsRemoved);

    feed->setWatchLater(QStringList{"movie:5", "movie:9"});
    ContinueWatchingEntry e;
    // The title in the focused tile itself gets progress, the case where a replaced row would show
    // most.
    e.streamId = "1500";
    e.duration = 426;
    e.totalDuration = 1000;
    feed->setContinueWatching(std::vector<ContinueWatchingEntry>{e});
    qml.settle();
    EXPECT_EQ(resets.count(), 0);
    EXPECT_DOUBLE_EQ(grid->property("contentY").toDouble(), scrolled);
    EXPECT_EQ(grid->property("currentIndex").toInt(), 1500);

    // A refresh that brings the same titles in a new list, plus one at the end.
    catalogue.movies << movie("new", "Brand New", 0, 1'700'000'000, "1");
    // Set beforehand, so refreshContent() is answered at once.
    source->refreshed.immediate = ok(catalogue);
    home->refreshContent();
    qml.settle(100);
    EXPECT_EQ(resets.count(), 0);
    // One insert for the new title and no reset: the 3000 rows that were there before stay where
    // they are.
    EXPECT_EQ(inserts.count(), 1);
    EXPECT_EQ(model->rowCount(), 3001);
    EXPECT_DOUBLE_EQ(grid->property("contentY").toDouble(), scrolled);

    // The watch-later filter gains and loses single rows.
    home->movies()->selectWatchLater();
    qml.settle();
    EXPECT_EQ(model->rowCount(), 2);
    // Going from 3001 rows to 2 may have sent signals of its own; they are dropped so that the
    // counts below belong to single changes.
    resets.clear(), inserts.clear(), removes.clear();
    feed->setWatchLater(QStringList{"movie:5", "movie:7", "movie:9"});
    qml.settle();
    EXPECT_EQ(resets.count(), 0);
    ASSERT_EQ(inserts.count(), 1);
    // rowsInserted carries the parent, the first and the last row. Movie 7 lands between 5 and 9,
    // so both are 1.
    EXPECT_EQ(inserts[0][1].toInt(), 1);
    EXPECT_EQ(inserts[0][2].toInt(), 1);
    feed->setWatchLater(QStringList{"movie:7", "movie:9"});
    qml.settle();
    EXPECT_EQ(resets.count(), 0);
    // Movie 5 leaves and the two others keep their rows.
    EXPECT_EQ(removes.count(), 1);
    EXPECT_EQ(model->rowCount(), 2);
}

TEST_F(Pages, TheWheelScrollsARowANotchAndTheArrowsCrossFromTheEntriesIntoTheGrid) {
    open(bigCatalogue(3000, 0, 0));
    auto *grid = child<QQuickItem>(root, "browseGrid");
    ASSERT_TRUE(grid);
    const double row = grid->property("cellHeight").toDouble();
    // Read from the platform, because the number of lines per notch is a user setting.
    const double lines = QGuiApplication::styleHints()->wheelScrollLines();
    // Distances are measured from here, since a view's top need not be at contentY 0.
    const double top = grid->property("contentY").toDouble();
    for (int notch = 0; notch < 5; ++notch) wheel(grid, -120);
    // A notch moves lines / 3 rows, so with the common 3 lines it is one row: five notches over
    // cells 300 high give 1500.
    EXPECT_NEAR(grid->property("contentY").toDouble() - top, 5 * lines * row / 3, 1.0);
    // 100 notches up after 5 down, far more than needed, to run into the upper end.
    wheel(grid, 120 * 100);
    EXPECT_NEAR(grid->property("contentY").toDouble(), top, 1.0) << "the wheel stops at the top";

    // Tab into the side panel, down its entries, right into the grid and left back.
    auto *entry = child<QQuickItem>(root, "entry_all");
    ASSERT_TRUE(entry);
    // The Tab reason marks the focus as coming from the keyboard, which the visible focus ring
    // below goes with.
    entry->forceActiveFocus(Qt::TabFocusReason);
    qml.settle();
    ASSERT_TRUE(entry->hasActiveFocus());
    EXPECT_TRUE(child<QQuickItem>(entry, "focusRing")->isVisible());
    key(Qt::Key_Down);
    EXPECT_EQ(focused()->objectName(), "entry_category:0");
    shot("focus-side-panel");
    key(Qt::Key_Right);
    ASSERT_TRUE(grid->hasActiveFocus());
    EXPECT_EQ(grid->property("currentIndex").toInt(), 0);
    // The grid has active focus through its current tile, so the focused item is the tile and not
    // the grid.
    QQuickItem *tile = focused();
    ASSERT_TRUE(tile);
    EXPECT_TRUE(child<QQuickItem>(tile, "focusRing")->isVisible());
    shot("focus-grid-tile");
    key(Qt::Key_Right);
    EXPECT_EQ(grid->property("currentIndex").toInt(), 1);
    // The first Left goes from column 1 to column 0 and the second leaves the grid. The focus
    // returns to the entry it came from, not to the first one.
    key(Qt::Key_Left);
    key(Qt::Key_Left);
    EXPECT_EQ(focused()->objectName(), "entry_category:0") << "left from the first column goes back to the entries";
}

// A term typed in the desktop search is remembered when the field lets the focus go, as when a
// tile is clicked, not only on Enter.
TEST_F(Pages, ASearchTermIsRememberedWhenTheFieldLosesTheFocus) {
    open(bigCatalogue(300, 0, 0));
    auto *input = child<QQuickItem>(root, "searchInput");
    ASSERT_TRUE(input);
    input->forceActiveFocus();
    for (const char ch : std::string("river")) QTest::keyClick(&qml.window(), ch);
    clock->advance(std::chrono::milliseconds(200));
    qml.settle();
    ASSERT_GT(home->movieGrid()->rowCount(), 0);
    // The results are shown but the term is not recorded yet: searching while typing must not fill
    // the recent list.
    EXPECT_EQ(recent.records, 0);
    auto *grid = child<QQuickItem>(root, "browseGrid");
    QQuickItem *tile = nullptr;
    // Looks for the top left tile by position, because the order of a view's child items says
    // nothing about where they are. Hidden items and items without a width are passed over.
    for (QQuickItem *c : grid->property("contentItem").value<QQuickItem *>()->childItems())
        if (c->isVisible() && c->width() > 0 && (!tile || c->y() < tile->y() || (c->y() == tile->y() && c->x() < tile->x()))) tile = c;
    ASSERT_TRUE(tile);
    const QPointF centre = tile->mapToScene(QPointF(tile->width() / 2, tile->height() / 2));
    QTest::mouseClick(&qml.window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    qml.settle();
    EXPECT_FALSE(input->hasActiveFocus());
    EXPECT_EQ(recent.records, 1);
    EXPECT_EQ(recent.terms, QStringList{"river"});
}

TEST_F(Pages, TheSortMenuIsDarkOnTheDarkThemeAndStaysInTheWindow) {
    open(bigCatalogue(300, 0, 0), 1280, 800);
    auto *button = child<QQuickItem>(root, "sortButton");
    ASSERT_TRUE(button);
    const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
    QTest::mouseClick(&qml.window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    // Gives the menu time to finish opening before its geometry and pixels are read.
    qml.settle(300);
    QObject *menu = findNamed(root, "sortMenu");
    ASSERT_TRUE(menu);
    ASSERT_TRUE(menu->property("opened").toBool());
    // A popup's x is relative to its parent, here the button, so the button's place in the window
    // is added to compare with the width of 1280.
    const double x = menu->property("x").toDouble() + button->mapToScene(QPointF()).x();
    EXPECT_LE(x + menu->property("width").toDouble(), 1280);
    const QImage shown = qml.grab();
    // Samples a point 24 px inside the menu's left edge and 40 px below the button, where the open
    // menu covers the page.
    const QColor inside = shown.pixelColor(int(x + 24), int(button->mapToScene(QPointF(0, button->height())).y() + 40));
    EXPECT_LT(inside.lightness(), 96) << "the menu is drawn on the dark surface";
    int marks = 0;
    // A std::function, because the lambda calls itself for the children.
    const std::function<void(QQuickItem *)> count = [&](QQuickItem *item) {
        if (item->objectName() == "sortChecked" && item->isVisible()) {
            ++marks;
            EXPECT_EQ(item->property("color").value<QColor>(), qml.theme().app().accent);
        }
        for (QQuickItem *c : item->childItems()) count(c);
    };
    // Starts at the window's content item and not at root, since an open popup is drawn in the
    // window's overlay outside the page.
    count(qml.window().contentItem());
    EXPECT_EQ(marks, 1) << "the current order is marked once, with the accent's check";
    shot("sort-menu-dark");
    qml.setTheme("light");
    shot("sort-menu-light");
}

TEST_F(Pages, CountedTextsAndNumbersFollowTheInterfaceLanguage) {
    open(bigCatalogue(50, 5, 20));
    // The background refresh brings the same catalogue, so the one title counted below comes from
    // the manual refresh.
    source->synced.answer(0, ok(bigCatalogue(50, 5, 20)));
    home->refreshContent();
    qml.settle();
    ASSERT_EQ(source->refreshed.calls(), 1);
    source->refreshed.answer(0, ok(bigCatalogue(51, 5, 20)));
    qml.settle();
    EXPECT_EQ(text("toastMessage"), "1 new title added.");
    // The toast is still up. It holds a key and its arguments, so its text can be made again in
    // the new language.
    qml.setLocale("de_DE");
    qml.settle();
    EXPECT_EQ(text("toastMessage"), "1 neuer Titel hinzugefügt.");
    EXPECT_EQ(QLocale().name(), "de_DE");
    open(bigCatalogue(6000, 0, 0));
    home->search()->onTextChanged("night");
    clock->advance(std::chrono::milliseconds(200));
    qml.settle();
    const int n = home->movieGrid()->rowCount();
    // "night" matches a number whose last or second last digit is 0: 600 + 600 - 60 that have
    // both, so 1140 of 6000. It has to reach 1000 for the thousands separator to appear, as in
    // "1.140 Ergebnisse".
    ASSERT_GE(n, 1000);
    EXPECT_EQ(text("resultCount"), QLocale(QStringLiteral("de_DE")).toString(n) + " Ergebnisse");
    EXPECT_TRUE(text("resultCount").contains('.'));
    // The locale is the default of the whole process, so it is put back for the tests that run
    // after this one.
    qml.setLocale("en_US");
}

// Tab walks home's shell from the top: the tabs, then the search field of the catalogue tab,
// then the page below it; typing there searches.
TEST_F(Pages, TabReachesTheSearchFieldOfHome) {
    open(bigCatalogue(50, 5, 20), 1280, 720);
    // The keyboard starts where a click on the shell's top bar leaves it.
    QQuickItem *shell = child(root, "homeShell");
    ASSERT_TRUE(shell);
    shell->forceActiveFocus();
    qml.settle(50);
    QStringList walked;
    // The limit of 40 steps ends the walk if Tab circles without reaching the field.
    for (int i = 0; i < 40 && !(focused() && focused()->objectName() == "searchInput"); ++i) {
        key(Qt::Key_Tab);
        QString seen = QStringLiteral("<none>");
        // The focused item often has no name of its own, so the nearest named parent is noted. The
        // list is printed on failure and shows the way the focus took.
        for (QQuickItem *f = focused(); f; f = f->parentItem())
            if (!f->objectName().isEmpty()) {
                seen = f->objectName();
                break;
            }
        walked << seen;
    }
    ASSERT_TRUE(focused() && focused()->objectName() == "searchInput") << walked.join(", ").toStdString();
    for (char c : std::string("Night")) QTest::keyClick(&qml.window(), c);
    // Real time only, the fake clock stands still here, so the check is on the field's text and
    // not on results.
    qml.settle(400);
    EXPECT_EQ(child(root, "searchInput")->property("text").toString(), "Night");
    shot("tab-to-search");
    key(Qt::Key_Tab);
    EXPECT_NE(focused()->objectName(), "searchInput") << "Tab goes on past the field";
}

// Escape leaves settings for the tab it was opened from, wherever the keyboard is on the page;
// on a catalogue tab it only clears the search, as before.
TEST_F(Pages, EscapeLeavesSettingsForTheTabItCameFrom) {
    open(bigCatalogue(50, 5, 20), 1280, 720);
    // Two different tabs, so a fixed return to one of them would fail in one of the rounds.
    for (int from : {1, 2}) {
        SCOPED_TRACE(from);
        home->shell()->selectTab(from);
        qml.settle();
        auto *gear = child<QQuickItem>(root, "topBarSettings");
        ASSERT_TRUE(gear);
        gear->forceActiveFocus(Qt::TabFocusReason);
        key(Qt::Key_Return);
        ASSERT_TRUE(home->shell()->current().isSettings());
        key(Qt::Key_Escape);
        EXPECT_EQ(home->shell()->currentSection(), from);
    }
    // The loop ends on tab 2 with settings closed, so this Escape meets a catalogue tab.
    key(Qt::Key_Escape);
    EXPECT_EQ(home->shell()->currentSection(), 2) << "Escape on a catalogue tab stays there";
}

TEST_F(Pages, CompactPagesSwapTheSpotlightForContinueWatching) {
    CatalogSnapshot s = bigCatalogue(300, 20, 40);
    // The first 8 movies alone get a cover and a description. The spotlight then shows 5, so there
    // are more candidates than places.
    for (int i = 0; i < 8; ++i) {
        s.movies[i].cover = "http://127.0.0.1:9/poster" + QString::number(i) + ".jpg";
        s.movies[i].description = "A story.";
        s.movies[i].releaseDate = "2019-07-04";
    }
    open(std::move(s), 540, 960, kCompact);
    EXPECT_EQ(home->movies()->spotlight().size(), 5);
    EXPECT_TRUE(child(root, "spotlight")->isVisible());
    shot("compact-spotlight");

    watchMovie("3", 426, 1000);
    // One title in continue watching is enough to empty the spotlight, even though its candidates
    // are unchanged.
    EXPECT_TRUE(home->movies()->spotlight().isEmpty());
    EXPECT_FALSE(child(root, "spotlight")->isVisible());
    EXPECT_TRUE(child(root, "continueWatchingRow")->isVisible());
    EXPECT_EQ(home->movieContinue()->rowCount(), 1);
    shot("compact-continue-watching");
}

// The TV flavour's home route is the compact shell: posters that stand in their title for
// missing artwork, a continue-watching row of title cards with the share watched and its spoken
// label, and channel logos alone, with no name.
TEST_F(Pages, TheTvHomeRouteShowsTheCompactPagesWithTheirCards) {
    // Set before openRoute(), because the page for the home route is chosen by flavour.
    FlavorConfig::TEST_initialize(Platform::tv);
    CatalogSnapshot s = bigCatalogue(6, 6, 9);  // every tile on screen
    s.movies[0].name = "Aurora";
    s.movies[0].cover = "http://127.0.0.1:9/aurora.jpg";  // refused: the title stands in
    s.liveStreams[0].displayName = "TV One HD";
    s.liveStreams[0].name = "tv.one";
    openRoute(std::move(s), 540, 960);
    // Put back before the first assertion, so a failure that ends the test cannot leave the TV
    // flavour on for later ones.
    FlavorConfig::initialize();
    ASSERT_TRUE(child(root, "compactHomeShell")) << "the TV home route is not the compact shell";
    EXPECT_FALSE(child(root, "homeShell"));

    watchMovie("0", 426, 1000);
    QQuickItem *card = child(root, "continueCard");
    ASSERT_TRUE(card) << "no continue-watching card";
    EXPECT_TRUE(child(root, "continueWatchingRow")->isVisible());
    EXPECT_EQ(card->property("title").toString(), "Aurora");
    EXPECT_NEAR(card->property("progress").toDouble(), 0.426, 1e-9);
    EXPECT_TRUE(child(card, "continueCardProgress")->isVisible());
    // The share watched is 426 of 1000, or 42.6 percent, which is spoken as a rounded 43.
    EXPECT_EQ(accessibleName(card), qml.translations().tr("continue_watching_semantics", {{"title", "Aurora"}, {"percent", "43"}}));

    // Aurora's poster: its artwork is refused, so its title stands in.
    QQuickItem *poster = nullptr;
    // Several posters share the object name, so the tree is searched for the one with this title.
    std::function<void(QQuickItem *)> seek = [&](QQuickItem *item) {
        for (QQuickItem *c : item->childItems()) {
            if (c->objectName() == "compactPoster" && c->property("title").toString() == "Aurora") poster = c;
            if (!poster) seek(c);
        }
    };
    seek(root);
    ASSERT_TRUE(poster) << "no poster for Aurora on the compact movies page";
    // The load of the artwork fails at some later moment, so the test waits for the fallback
    // instead of sleeping.
    ASSERT_TRUE(spinUntil([&] { return poster->property("showingFallback").toBool(); }));
    EXPECT_TRUE(child(poster, "posterCardTitle")->isVisible());
    EXPECT_EQ(textOf(poster, "posterCardTitle"), "Aurora");
    shot("compact-tv-movies");

    QMetaObject::invokeMethod(child(root, "compactNavItem2"), "activated");  // live channels
    qml.settle(300);
    QQuickItem *channel = child(root, "compactChannel");
    ASSERT_TRUE(channel) << "the live page shows no channel cards";
    EXPECT_TRUE(channel->isVisible());
    EXPECT_TRUE(child(channel, "channelLogoPlaceholder")->isVisible());
    // Every channel here is named "TV ..."; the card's only text is the placeholder's glyph.
    EXPECT_FALSE(test::shownTexts(channel).join(' ').contains("TV")) << "a channel card shows its name";
    EXPECT_FALSE(child(root, "spotlight")->isVisible());
    shot("compact-tv-live");
}

// The spotlight turns every 6 s however often the page's state changes in between, and a state
// that keeps its entries leaves it on its page; its backdrop is drawn through the blur.
TEST_F(Pages, TheSpotlightTurnsOnItsOwnClockAndBlursItsBackdrop) {
    CatalogSnapshot s = bigCatalogue(300, 20, 40);
    for (int i = 0; i < 8; ++i) {
        s.movies[i].cover = "http://127.0.0.1:9/poster" + QString::number(i) + ".jpg";
        s.movies[i].description = "A story.";
    }
    open(std::move(s), 540, 960, kCompact);
    QQuickItem *spotlight = child<QQuickItem>(root, "spotlight");
    ASSERT_TRUE(spotlight);
    EXPECT_EQ(spotlight->property("currentPage").toInt(), 0);
    // Real time, as the turning does not follow the fake clock.
    qml.settle(4000);
    // Watch later changes twice: two new states, the same five entries.
    feed->setWatchLater(QStringList{"movie:100"});
    qml.settle(500);
    feed->setWatchLater(QStringList{"movie:100", "movie:101"});
    qml.settle(2000);
    // About 6.5 s have passed: 4 s, 0.5 s and 2 s. A timer restarted by the last change at 4.5 s
    // would turn at 10.5 s and the page would still be 0.
    EXPECT_EQ(spotlight->property("currentPage").toInt(), 1) << "the turn came 6 s after the start";
    auto *strip = child<QQuickItem>(spotlight, "spotlightStrip");
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->property("currentIndex").toInt(), 1);
    // Another state with the same entries, now from page 1. The next turn is due near 12 s, well
    // after the check at about 7 s, so a different page could not come from the timer.
    feed->setWatchLater(QStringList{"movie:100"});
    qml.settle(500);
    EXPECT_EQ(spotlight->property("currentPage").toInt(), 1) << "a state with the same entries turned the page back";
    EXPECT_EQ(strip->property("currentIndex").toInt(), 1);
    auto *backdrop = child<QQuickItem>(spotlight, "spotlightBackdrop");
    ASSERT_TRUE(backdrop);
    EXPECT_EQ(backdrop->property("sigma").toDouble(), 20);
    shot("compact-spotlight-turned");
}

}  // namespace
}  // namespace brevlin::test
