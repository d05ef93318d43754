// The content-detail screen under a real scene, in the wide and the compact layout: a movie with
// its loaded details and a started watch, a series with seasons and a half-watched episode, and
// a channel with its schedule. A click on Play reaches the player route with the item.
// Screenshots go to <build>/screenshots/detail/.

#include "tests/browse/ContentDetailFixture.h"
#include "tests/frame/look/QmlHarness.h"

#include <QDir>
#include <QQmlContext>

namespace brevlin::test {
namespace {

// Each test first calls open(), which waits for the data, and then show(), which puts a view on
// that screen. After that the helpers find items by object name below root.
struct DetailPages : DetailFixture {
    // As a member of the derived struct, the harness is destroyed before the fixture's members, so
    // the QML engine is gone before the screen it displayed.
    std::unique_ptr<QmlHarness> qml = std::make_unique<QmlHarness>();
    QQuickItem *root = nullptr;

    void show(const char *view, int w = 1440, int h = 900) {
        // Set before loading, because the scene's binding looks the name up while it is created.
        // Calling show() again swaps the layout but keeps the same screen and its state, such as
        // the selected season.
        qml->engine().rootContext()->setContextProperty("testScreen", screen.get());
        root = qml->load(QStringLiteral("import QtQuick\nimport Brevlin.Frame\nimport Brevlin.Browse\n%1 { anchors.fill: parent; "
                                        "screen: testScreen }")
                             .arg(QString::fromLatin1(view)),
                         w, h);
        // A failed ASSERT returns from show() only; the calling test goes on.
        ASSERT_TRUE(root);
        qml->settle(150);
    }
    void TearDown() override {
        qml->load("import QtQuick\nItem {}");  // the scene goes before what it binds to
        DetailFixture::TearDown();
    }
    void shot(const QString &name) { qml->saveShot("detail", name); }
    QString text(const char *name) { return textOf(root, name); }
    // True only for an item that exists and is effectively visible, its parents included. A
    // missing item and a hidden one both give false, so a mistyped name also reads as hidden.
    bool shown(const char *name) {
        auto *item = child<QQuickItem>(root, name);
        return item && item->isVisible();
    }
    // Invokes "activated" by name through the meta-object, so no mouse event or position is
    // involved. The short settle lets what it starts, such as a push to the player, finish before
    // the test looks.
    void activate(const char *name) {
        auto *item = child<QQuickItem>(root, name);
        ASSERT_TRUE(item) << name;
        QMetaObject::invokeMethod(item, "activated");
        qml->settle(20);
    }
    QString tr(const char *key) { return qml->translations().text(QString::fromLatin1(key)); }
};

// Cast is left unset on purpose of the hero test, which expects the actors in its place. The
// rating of 8.46 is there to be rounded to 8.5.
Movie richMovie() {
    Movie m = detailMovie("123", "The Long Night");
    m.description = QStringLiteral("A lighthouse keeper and a storm that does not end.");
    m.releaseDate = QStringLiteral("2019-04-12");
    m.genre = QStringLiteral("Drama");
    m.director = QStringLiteral("A. Director");
    m.actors = QStringLiteral("Ann Actor, Bob Actor");
    m.rating = 8.46;
    m.youtubeTrailer = QStringLiteral("dQw4w9WgXcQ");
    return m;
}

TEST_F(DetailPages, AMovieShowsItsHeroActionsAndTimeLeftAndPlayOpensThePlayer) {
    // 135 of 600 seconds leaves 465, or 7.75 minutes, which the time-left text shows as 8. At 22.5
    // % the button offers to resume.
    setProgress({watched("123", StreamType::movie, 135, 600)});
    movieAnswer = Result<Movie>::success(richMovie());
    // The opened item has only an id and a name, so the genre, director and rating checked below
    // must come from the loaded details.
    open(QVariant::fromValue(detailMovie("123", "The Long Night")), StreamType::movie);
    show("ContentDetailBody");
    EXPECT_EQ(text("heroTitle"), "The Long Night");
    // Four parts in a fixed order: the rating with one decimal, the year alone from "2019-04-12",
    // the genre and the director.
    EXPECT_EQ(text("heroMetaText"), QString::fromUtf8("8.5  \u00B7  2019  \u00B7  Drama  \u00B7  A. Director"));
    EXPECT_EQ(text("heroCast"), tr("content_cast") + ": Ann Actor, Bob Actor");  // no cast: the actors
    EXPECT_EQ(child(root, "detailPrimary")->property("label").toString(), tr("detail_resume"));
    EXPECT_TRUE(shown("detailTrailer"));
    EXPECT_TRUE(shown("detailRemoveHistory"));
    EXPECT_TRUE(shown("detailFavorite"));
    EXPECT_TRUE(shown("detailWatchLater"));
    EXPECT_TRUE(shown("timeLeft"));
    EXPECT_EQ(text("timeLeftText"), tr("detail_time_left").replace("{n}", "8"));
    shot("movie-wide");

    activate("detailPrimary");
    const PlayerPageParams *p = pushedPlayer();
    ASSERT_TRUE(p);
    // value(0) gives an invalid QVariant for an empty list, so a missing item fails the comparison
    // instead of reading out of range.
    EXPECT_EQ(p->items.value(0).toMap().value("id"), "123");
    EXPECT_EQ(p->year, "2019");
}

TEST_F(DetailPages, ASeriesShowsSeasonsAndEpisodesWithProgressAndSwitchesSeason) {
    // Three episodes against one, so the row count alone tells which season is on display.
    Series show_ = detailSeries("77", {{1, {detailEpisode("e11", 1, 1), detailEpisode("e12", 1, 2), detailEpisode("e13", 1, 3)}},
                                       {2, {detailEpisode("e21", 2, 1)}}});
    show_.description = QStringLiteral("Two seasons of a show.");
    show_.cast = QStringLiteral("Cee Cast");
    seriesAnswer = Result<Series>::success(show_);
    // Half of episode e12 is seen: enough to resume it, too little to move on to e13.
    setProgress({watched("e12", StreamType::series, 600, 1200, "77")});
    open(QVariant::fromValue(detailSeries("77")), StreamType::series);
    show("ContentDetailBody");
    EXPECT_EQ(child(root, "detailPrimary")->property("label").toString(), tr("detail_resume"));
    ASSERT_TRUE(child(root, "seasonChip2"));
    EXPECT_EQ(screen->episodes()->rowCount(), 3);
    shot("series-wide");

    activate("seasonChip2");
    EXPECT_EQ(screen->selectedSeason(), 2);
    EXPECT_EQ(screen->episodes()->rowCount(), 1);
    shot("series-wide-season2");

    show("CompactDetailView", 540, 960);
    EXPECT_EQ(text("compactTitle"), "The Show");
    EXPECT_FALSE(shown("compactEpisodesEmpty"));
    // The screen still has season 2 selected from the wide layout, so season 1 is chosen again for
    // the picture.
    screen->selectSeason(1);
    qml->settle();
    shot("series-compact");
    activate("compactPrimary");
    ASSERT_TRUE(pushedPlayer());
    // The play list runs e11, e12, e13, e21 across both seasons, and e12 sits at index 1.
    EXPECT_EQ(pushedPlayer()->startIndex, 1);  // the half-watched episode
}

TEST_F(DetailPages, AChannelShowsItsScheduleInBothLayouts) {
    const DateTime now = DateTime::nowUtc();
    // Offsets are minutes from now. The cast makes the product 64-bit: 26 hours are 93,600,000,000
    // microseconds, far beyond a 32-bit int.
    const auto at = [&](int minutes) { return now.addMicros(int64_t(minutes) * 60 * DateTime::kMicrosPerSecond); };
    EpgData guide;
    // One programme for each side of the window: over for an hour, on air since 15 minutes, next
    // at 45 minutes, and one starting after 25 hours, just past the 24-hour limit. The wide list
    // keeps the middle two, the compact one just "Weather".
    guide.programs = {EpgProgram{QStringLiteral("Ended"), {}, at(-120), at(-60)},
                      EpgProgram{QStringLiteral("Evening News"), QStringLiteral("The day's news."), at(-15), at(45)},
                      EpgProgram{QStringLiteral("Weather"), {}, at(45), at(60)},
                      EpgProgram{QStringLiteral("Tomorrow"), {}, at(60 * 25), at(60 * 26)}};
    guideAnswer = Result<EpgData>::success(guide);
    LiveStream c = detailChannel("42", "NEWS HD");
    // Differs from the channel's name "NEWS HD", so the titles show which of the two fields each
    // layout reads.
    c.displayName = QStringLiteral("News");
    c.language = QStringLiteral("English");
    open(QVariant::fromValue(c), StreamType::live);
    show("ContentDetailBody");
    EXPECT_EQ(text("heroTitle"), "News");
    EXPECT_FALSE(shown("detailWatchLater"));
    EXPECT_TRUE(shown("detailFavorite"));
    EXPECT_EQ(screen->schedule()->rowCount(), 2);  // on air, then the next 24 hours
    EXPECT_FALSE(shown("scheduleEmpty"));
    shot("live-wide");

    show("CompactDetailView", 540, 960);
    EXPECT_EQ(text("compactTitle"), "NEWS HD");  // the compact layout uses the channel's own name
    EXPECT_EQ(screen->compactSchedule()->rowCount(), 1);  // nothing on air
    shot("live-compact");
    activate("compactPrimary");
    ASSERT_TRUE(pushedPlayer());
    EXPECT_EQ(pushedPlayer()->contentType, StreamType::live);
}

TEST_F(DetailPages, TheCompactHeaderFadesAsTheBodyScrolls) {
    movieAnswer = Result<Movie>::success(richMovie());
    open(QVariant::fromValue(detailMovie("123", "The Long Night")), StreamType::movie);
    show("CompactDetailView", 540, 960);
    auto *header = child(root, "compactHeader");
    ASSERT_TRUE(header);
    // Fully opaque at the top; an offset of 100 then halves it, the value
    // compactHeaderOpacity(100) gives.
    EXPECT_EQ(header->opacity(), 1);
    screen->setScrollOffset(100);
    qml->settle();
    EXPECT_DOUBLE_EQ(header->opacity(), 0.5);
    shot("movie-compact-scrolled");
}

TEST_F(DetailPages, FocusPillAndToggleState) {
    open(QVariant::fromValue(detailMovie("1", "x")), StreamType::movie);
    // This scene does not use the screen. The first pill is compact and takes the focus, the
    // second has no icon, so the two label rules can be measured side by side.
    root = qml->load("import QtQuick\nimport Brevlin.Frame\nimport Brevlin.Browse\n"
                     "Column { TvFocusScope { width: 300; height: 60\n"
                     "  FocusPillButton { objectName: 'compactPill'; focusId: 'a'; label: 'Language'; icon: 'settings'; compact: true; autofocus: true } }\n"
                     "  FocusPillButton { objectName: 'plainPill'; focusId: 'b'; label: 'Plain' }\n"
                     "  ToggleStateBuilder { objectName: 'toggle' } }",
                     400, 200);
    ASSERT_TRUE(root);
    // The wait comes before measuring, so that width and opacity are read at rest and not halfway
    // through a change.
    qml->settle(400);
    auto *compact = child(root, "compactPill");
    ASSERT_TRUE(compact);
    // Compact: only the icon is left, its label faded out.
    EXPECT_LT(compact->width(), 14 + 22 + 8 + 4);
    EXPECT_EQ(child(compact, "pillLabel")->opacity(), 0);
    // Without an icon the label starts at the inner edge.
    EXPECT_EQ(child(child(root, "plainPill"), "pillLabel")->x(), 0);
    auto *toggle = child<QObject>(root, "toggle");
    EXPECT_TRUE(toggle->property("value").toBool());
    // The builder starts at true, so two toggles in a row have to bring it back there.
    QMetaObject::invokeMethod(toggle, "toggle");
    QMetaObject::invokeMethod(toggle, "toggle");
    EXPECT_TRUE(toggle->property("value").toBool());
}

}  // namespace
}  // namespace brevlin::test
