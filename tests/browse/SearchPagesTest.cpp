// The search route's page and the player's side panels under a real scene: recent terms, grouped
// results with "show all", a scope without results, and the three panels with a pick handed back.
// Screenshots go to <build>/screenshots/browse/.

#include "app/browse/SearchScreen.h"
#include "app/frame/router/AppRouter.h"
#include "app/frame/router/RoutePage.h"
#include "tests/browse/BrowseFixture.h"
#include "tests/frame/look/QmlHarness.h"
#include "tests/support/FakeClock.h"

#include <QDir>
#include <QQmlContext>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace brevlin::test {
namespace {

using namespace std::chrono_literals;

// The items of that name that are on screen: visible, inside the window and inside every
// clipping view above them.
QList<QQuickItem *> visibleItemsNamed(QQuickItem *root, const QString &name) {
    QList<QQuickItem *> out;
    // A std::function is needed because the lambda calls itself. The clip is passed by value, so
    // narrowing it for one branch leaves the siblings' clip alone.
    std::function<void(QQuickItem *, QRectF)> walk = [&](QQuickItem *i, QRectF clip) {
        // Ends the whole branch, as children of an invisible item are not visible either.
        if (!i->isVisible()) return;
        const QRectF box = i->mapRectToScene(QRectF(0, 0, i->width(), i->height()));
        // The item is checked before its own clip is applied, since that clip limits its children
        // and not itself. An item without width or height never intersects, so it is left out.
        if (i->objectName() == name && box.intersects(clip)) out << i;
        if (i->clip()) clip = clip.intersected(box);
        for (QQuickItem *c : i->childItems()) walk(c, clip);
    };
    walk(root, QRectF(0, 0, root->width(), root->height()));
    return out;
}

struct SearchPages : ::testing::Test {
    // Held by pointer so that TearDown() can destroy the scene before the objects it uses.
    std::unique_ptr<QmlHarness> qml = std::make_unique<QmlHarness>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<AppLogger> logger = std::make_shared<AppLogger>();
    std::shared_ptr<AppRouter> router = std::make_shared<AppRouter>(logger, clock);
    std::shared_ptr<MemoryCollectionsFeed> feed = std::make_shared<MemoryCollectionsFeed>();
    RecentStore recent;
    std::shared_ptr<SearchScreen> screen;
    std::unique_ptr<RoutePage> page;
    // Belongs to the loaded scene; don't use it after `qml` is reset.
    QQuickItem *root = nullptr;

    void open(CatalogSnapshot catalogue) {
        screen = std::make_shared<SearchScreen>(SearchScreenServices{feed, recent.calls(), nullptr, clock}, logger, router);
        screen->setParams(SearchPageParams{1, QVariant::fromValue(std::make_shared<const CatalogSnapshot>(std::move(catalogue)))});
        page = std::make_unique<RoutePage>("search", QUrl("qrc:/qt/qml/Brevlin/Browse/qml/SearchScreenPage.qml"), screen, QString(),
                                           200ms, 200ms, nullptr);
        // The page is read by name from the QML text, so it must be in the context before load().
        // The engine gets a plain pointer, and `page` has to outlive the scene.
        qml->engine().rootContext()->setContextProperty("testPage", page.get());
        root = qml->load("import QtQuick\nimport Brevlin.Browse\nSearchScreenPage { page: testPage }", 1280, 800);
        // A failure here returns from open() alone, and the calling test goes on with a null root.
        ASSERT_TRUE(root);
        screen->onStart();
        qml->settle(150);
    }
    void type(const QString &text) {
        // The field's text is set for the picture, while the query goes straight to the screen.
        // The debounce then ends by moving the fake clock, without a real wait.
        if (auto *input = child<QQuickItem>(root, "searchQueryInput")) input->setProperty("text", text);
        screen->onQueryChanged(text);
        clock->advance(SearchScreen::kDebounce);
        qml->settle(100);
    }
    void TearDown() override {
        // The scene goes first, because its bindings still refer to the page and, through it, the
        // screen.
        qml.reset();
        if (screen) screen->onDispose();
        page.reset();
    }
    void shot(const QString &name) { qml->saveShot("browse", name); }
    QString text(const char *name) { return textOf(root, name); }
    int countVisible(const char *name) { return int(visibleNamed(name).size()); }
    // Visible items of that name, on screen or scrolled away.
    int countBuilt(const QString &name) {
        int n = 0;
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *i) {
            if (!i->isVisible()) return;
            // The comparison adds 0 or 1. No clip is checked, which is the difference from
            // visibleItemsNamed().
            n += i->objectName() == name;
            for (QQuickItem *c : i->childItems()) walk(c);
        };
        walk(root);
        return n;
    }
    QList<QQuickItem *> visibleNamed(const QString &name) { return visibleItemsNamed(root, name); }
};

CatalogSnapshot catalogue() {
    CatalogSnapshot s;
    // "star" matches all 25 movies, the 3 series and one of the two channels. "voyage" matches
    // movies alone, which leaves the channels scope empty.
    for (int i = 0; i < 25; ++i) s.movies << movie(QString::number(i), "Star Voyage " + QString::number(i));
    for (int i = 0; i < 3; ++i) s.series << series("s" + QString::number(i), "Star Tales " + QString::number(i));
    s.liveStreams << channel("c1", "Star TV", {Text("1")}) << channel("c2", "News 24", {Text("1")});
    return s;
}

TEST_F(SearchPages, RecentTermsThenGroupedResultsWithShowAll) {
    // The terms have to be there before open(), which starts the screen.
    recent.terms = {"star", "news"};
    open(catalogue());
    EXPECT_EQ(countVisible("recentTerm"), 2);
    shot("search-recent");

    type("star");
    // Opened from the series section: series first, then the first 9 of the 25 movies with
    // "show all" (the channel's section below them is not built until scrolled to).
    EXPECT_EQ(screen->shownSections().front(), SearchScope::series);
    EXPECT_EQ(countBuilt("resultTitle"), 3 + 9);
    shot("search-grouped");

    const auto showAll = visibleNamed("showAll");
    // One button is on screen, for the movies: 25 results are more than the 9 listed, while the 3
    // series are all shown.
    ASSERT_EQ(showAll.size(), 1);
    EXPECT_EQ(showAll.front()->property("label").toString(), "Show all (25)");
    // Invoking the signal sets off the same handlers as a click, with no need for a mouse
    // position.
    QMetaObject::invokeMethod(showAll.front(), "activated");
    qml->settle(150);
    EXPECT_EQ(screen->scope(), SearchScope::movies);
    EXPECT_EQ(screen->movieResults()->rowCount(), 25);
    shot("search-movies-scope");

    // The scope stays on channels for the next text, so a query that matches movies still has
    // nothing to show here.
    screen->selectScope(int(SearchScope::channels));
    type("voyage");
    EXPECT_TRUE(child(root, "scopeNoResults")->isVisible());
    shot("search-scope-empty");

    type("zzz");
    EXPECT_TRUE(child(root, "searchNoResults"));
    // The curly quotes are not ASCII, so the literal is decoded explicitly as UTF-8.
    EXPECT_EQ(text("emptyTitle"), QString::fromUtf8("No results for “zzz”."));
    shot("search-none");
}

struct Panels : ::testing::Test {
    QmlHarness qml;
    QQuickItem *root = nullptr;

    QQuickItem *load(const QString &type, const QVariantList &items, int current) {
        qml.engine().rootContext()->setContextProperty("testItems", items);
        // One QML text serves all three panels, so each type must have every property and signal
        // named here or it won't load. The panel reports a picked season, and the handler stores
        // it in seasonChoice, which in turn selects the list.
        root = qml.load("import QtQuick\nimport Brevlin.Browse\n" + type +
                            " { title: 'Ocean Tales'; subtitle: 'S2 E1'; categoryName: 'Drama'; currentIndex: " +
                            QString::number(current) + "; items: testItems; onSeasonPicked: (s) => seasonChoice = s }",
                        520, 720);
        qml.settle(150);
        return root;
    }
    void shot(const QString &name) { qml.saveShot("browse", name); }
    QList<QQuickItem *> visibleNamed(const QString &name) { return visibleItemsNamed(root, name); }
};

QVariantMap item(QString id, QString title, std::optional<int> season = {}) {
    QVariantMap m{{"id", id}, {"title", title}, {"image", ""}};
    // The key is left out when there is no season, rather than set to a default.
    if (season) m.insert("season", *season);
    return m;
}

TEST_F(Panels, EpisodePanelSwitchesSeasonsAndHandsBackTheWholeListsIndex) {
    // The current item, e1, is in season 2, so the panel opens there with Arrival and Storm. The
    // number in a title counts within the season.
    ASSERT_TRUE(load("EpisodePanel", {item("e1", "Arrival", 2), item("e2", "Pilot", 1), item("e3", "Storm", 2)}, 0));
    auto tiles = visibleNamed("episodeTile");
    ASSERT_EQ(tiles.size(), 2);
    EXPECT_EQ(tiles[0]->property("title").toString(), "1. Arrival");
    EXPECT_TRUE(tiles[0]->property("current").toBool());
    shot("panel-episodes");

    root->setProperty("seasonChoice", 1);
    qml.settle(100);
    // The tiles are looked up again because changing the season rebuilds the list, and old
    // pointers may be gone.
    tiles = visibleNamed("episodeTile");
    ASSERT_EQ(tiles.size(), 1);
    EXPECT_EQ(tiles[0]->property("title").toString(), "1. Pilot");
    QSignalSpy selected(root, SIGNAL(selected(int)));
    QMetaObject::invokeMethod(tiles[0], "activated");
    ASSERT_EQ(selected.size(), 1);
    // Pilot is the first tile of season 1, at 0, but second in the list passed in. The panel must
    // hand back that index, 1.
    EXPECT_EQ(selected.front().front().toInt(), 1);
}

TEST_F(Panels, PlaylistAndChannelPanelsListFromTwoItems) {
    ASSERT_TRUE(load("PlaylistPanel", {item("m1", "Ocean Tales")}, 0));
    // One item leaves nothing to choose from, so neither a list nor its heading's trailing text
    // appears.
    EXPECT_TRUE(visibleNamed("panelPoster").isEmpty());
    EXPECT_TRUE(visibleNamed("panelTrailing").isEmpty());

    ASSERT_TRUE(load("PlaylistPanel", {item("m1", "Ocean Tales"), item("m2", "River Song"), item("m3", "Ice")}, 1));
    const auto posters = visibleNamed("panelPoster");
    ASSERT_EQ(posters.size(), 3);
    // Posters without artwork name their item; the current one is marked.
    EXPECT_EQ(textOf(posters[1], "posterCardTitle"), "River Song");
    EXPECT_TRUE(child(posters[1], "posterCardTitle")->isVisible());
    EXPECT_EQ(visibleNamed("currentMark").size(), 1);
    QSignalSpy picked(root, SIGNAL(selected(int)));
    QMetaObject::invokeMethod(posters[2], "activated");
    ASSERT_EQ(picked.size(), 1);
    // The third poster hands back index 2, although item 1 is the current one.
    EXPECT_EQ(picked.front().front().toInt(), 2);
    EXPECT_EQ(visibleNamed("panelTrailing").front()->property("text").toString(), "Drama");
    shot("panel-playlist");

    ASSERT_TRUE(load("ChannelListPanel", {item("c1", "News 24")}, 0));
    EXPECT_TRUE(visibleNamed("channelRow").isEmpty());
    EXPECT_TRUE(visibleNamed("panelTrailing").isEmpty());

    QVariantList channels;
    for (int i = 0; i < 30; ++i) channels << item("c" + QString::number(i), "Channel " + QString::number(i));
    ASSERT_TRUE(load("ChannelListPanel", channels, 12));
    auto *list = child<QQuickItem>(root, "panelChannels");
    ASSERT_TRUE(list);
    // The list opens with the current channel at the top: 12 rows of 72 are 864. The 30 rows are
    // 2160 high in a 720 window, so there is enough below for the list to scroll that far.
    EXPECT_DOUBLE_EQ(list->property("contentY").toDouble(), 12 * 72.0);
    shot("panel-channels");
}

}  // namespace
}  // namespace brevlin::test
