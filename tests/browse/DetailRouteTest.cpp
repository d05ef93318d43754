// The content-detail route as the program shows it: the router's own page for the route inside the
// navigator, pushed with its params, at the desktop window sizes and in English and German, and
// driven with the keyboard. Screenshots go to <build>/screenshots/detail-route/.

#include "app/browse/ContentDetailScreen.h"
#include "tests/browse/ContentDetailFixture.h"
#include "app/sources/xtream/VodInfoFetcher.h"
#include "tests/frame/look/QmlHarness.h"
#include "tests/support/xtream/FakePanel.h"

#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QQmlContext>

namespace brevlin::test {
namespace {

// Gives the page that stands in for the player. The file is written on the first call and found by
// later ones, since the static directory lasts until the process ends. The QFile closes, and so
// flushes, when it goes out of scope at the return, before a caller can load the URL.
QUrl playerStandIn() {
    static QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/PlayerStandIn.qml");
    QFile f(path);
    if (!f.exists() && f.open(QIODevice::WriteOnly))
        f.write("import QtQuick\nimport Brevlin.Frame\nControllerScreen {\n    objectName: 'playerKeys'\n"
                "    Rectangle { anchors.fill: parent; color: 'black' }\n"
                "    Component.onCompleted: forceActiveFocus()\n}\n");
    return QUrl::fromLocalFile(path);
}

// Being members of the derived type, the harness and its window are destroyed before the members
// of DetailFixture that the page uses.
struct DetailRoute : DetailFixture {
    std::unique_ptr<QmlHarness> qml;
    QQuickItem *root = nullptr;
    // Changes the screen's services before the route's screen is made (none: the scripted ones).
    std::function<void(ContentDetailServices &)> rewire;

    // Opens the detail page for one item and returns once its load is done. Answers, progress,
    // account and rewire have to be set before the call, because the services are gathered while
    // the route's screen is being made. It can be called repeatedly in one test, each call
    // replacing the window, router and screen. It has to stay void, as the ASSERT macros return
    // from the function they stand in.
    void show(QVariant item, StreamType type, int w = 1280, int h = 720, const char *locale = "en_US") {
        // A new program window each time: its own navigator over a new route stack.
        if (qml) qml->load("import QtQuick\nItem {}");
        // The empty page above has already taken the old navigator down, so no QML is still bound
        // to the screen or router dropped here. Clearing the pointer also makes the later check on
        // screen mean something: a screen left from the previous call would pass it.
        screen.reset();
        qml = std::make_unique<QmlHarness>(QString::fromLatin1(locale));
        router = std::make_shared<AppRouter>(logger);
        router->buildRouteTable();
        // A player page takes the keyboard as the real one does, and lets it go with it.
        router->bindScreen(routes::player, {playerStandIn(), [this] { return std::make_shared<ScreenController>(logger, router); }});
        // The factory keeps a share of the screen it hands to the router, which is how the tests
        // reach the very object behind the page. rewire works on this call's own set of services,
        // just before they are moved into the screen.
        router->bindScreen(routes::contentDetail, {contentDetailPage(), [this] {
                               ContentDetailServices s = services();
                               if (rewire) rewire(s);
                               screen = std::make_shared<ContentDetailScreen>(std::move(s), logger, router);
                               return screen;
                           }});
        // The context property is a raw pointer, so router must stay alive as long as the loaded
        // page does. It has to be set before the load, because AppNavigator's binding looks up
        // testRouter by name.
        qml->engine().rootContext()->setContextProperty(QStringLiteral("testRouter"), router.get());
        root = qml->load(QStringLiteral("import QtQuick\nimport Brevlin.Frame\nAppNavigator { anchors.fill: parent; router: testRouter }"), w,
                         h);
        ASSERT_TRUE(root);
        // Home goes in first, so the detail page lies on top of another route.
        router->pushNamed(routes::home, {}, true);
        ContentDetailParams p;
        p.item = std::move(item);
        p.type = type;
        router->pushNamed(routes::contentDetail, p, true);
        qml->settle(400);
        ASSERT_TRUE(screen);
        // Waits for the load, so that the tests look at the page with its answer or failure and
        // not at the item it was pushed with. The screen is passed as a parameter and not
        // captured: a coroutine's parameters live in its own frame, while captures would live in
        // the temporary lambda.
        runTask([](ContentDetailScreen *s) -> QCoro::Task<void> { co_await s->loadDone(); }(screen.get()));
        qml->settle(100);
    }
    // Empties the window first, while the router and screen that the page is bound to still exist.
    // A test that did not reach show() has no harness, hence the check.
    void TearDown() override {
        if (qml) qml->load("import QtQuick\nItem {}");
        DetailFixture::TearDown();
    }
    // Searches from the scroll area's parent, which finds the scroll area itself as well as items
    // placed beside it, and keeps a covered detail page's items out of the result. Gives null when
    // there is no detail page.
    QQuickItem *shown(const char *name) {
        // The detail page on top: the last of several with that name.
        QQuickItem *page = child(qml->window().contentItem(), "detailScroll");
        return page ? child(page->parentItem(), name) : nullptr;
    }
    // Scene coordinates let items with different parents be compared. They are logical pixels,
    // with y growing downwards.
    QRectF rectOf(QQuickItem *item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }
    // Sends the events straight to the window, which passes them to the item with the focus.
    // sendEvent delivers before it returns and takes no ownership, so the events can live on the
    // stack.
    void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, k, m);
        QCoreApplication::sendEvent(&qml->window(), &press);
        QKeyEvent release(QEvent::KeyRelease, k, m);
        QCoreApplication::sendEvent(&qml->window(), &release);
        qml->settle(30);
    }
    // The focus may sit on an unnamed item inside a control, so this climbs to the nearest
    // ancestor with a name. The fallback text covers both no focus at all and a chain without
    // names.
    QString focusedName() {
        QQuickItem *f = qml->window().activeFocusItem();
        for (; f; f = f->parentItem())
            if (!f->objectName().isEmpty()) return f->objectName();
        return QStringLiteral("<none>");
    }
    void shot(const QString &name) { qml->saveShot("detail-route", name); }
};

// A title with every hero line long: a two-line title, a five-line plot, the meta row and a cast.
template <typename Item>
Item withLongTexts(Item item, const char *name) {
    // Movie and Series are filled through the members they have in common, hence the template. The
    // cast is left to the callers, because it is called actors in one and cast in the other.
    item.name = QString::fromUtf8(name);
    item.description = QStringLiteral(
        "A lighthouse keeper and a storm that does not end. For forty days the lamp must burn, the radio stays silent and the "
        "supply boat does not come. When a stranger washes ashore, the keeper must decide whom to trust, and whether the light "
        "he guards is still a warning or has become a lure for something that waits beyond the reef.");
    item.releaseDate = QStringLiteral("2019-04-12");
    item.genre = QStringLiteral("Drama, Thriller");
    item.director = QStringLiteral("A. Director");
    item.rating = 7.9;
    // The one-line test expects the trailer button to be visible in the row, so the title needs a
    // trailer.
    item.youtubeTrailer = QStringLiteral("dQw4w9WgXcQ");
    return item;
}

// The id matches the progress entries the tests set for "123". The empty name is a placeholder
// that withLongTexts overwrites.
Movie longMovie() {
    Movie m = withLongTexts(detailMovie("123", ""), "The Long Night of the Lighthouse Keeper");
    m.actors = QStringLiteral("Ann Actor, Bob Actor, Cee Actor, Dee Actor");
    return m;
}

// Episode e12 is the one the hero test marks as half seen, and the id 77 ties that progress entry
// to this series.
Series longSeries() {
    Series s = withLongTexts(detailSeries("77", {{1, {detailEpisode("e11", 1, 1), detailEpisode("e12", 1, 2)}}, {2, {detailEpisode("e21", 2, 1)}}}),
                             "The Lighthouse Keepers of the Northern Reef");
    s.cast = QStringLiteral("Ann Actor, Bob Actor, Cee Actor, Dee Actor");
    return s;
}

// The primary button promises what the player then does: a channel always starts live and a
// title seen to its end starts over, so neither says Resume.
TEST_F(DetailRoute, ThePrimaryButtonSaysResumeOnlyWhereThePlayerResumes) {
    LiveStream channel = detailChannel("42", "News");
    LiveStream playlistFilm = detailChannel("9001", "Big Buck Bunny", "Movies");  // a playlist's film is a channel
    // With a single season of two episodes, e12 has nothing after it while e11 has e12. That is
    // what separates the two rows about an episode seen to its end: the first expects Play, the
    // second Next episode.
    Series finale = detailSeries("77", {{1, {detailEpisode("e11", 1, 1), detailEpisode("e12", 1, 2)}}});
    // The numbers in an entry are the position and the total length in seconds. 135 of 600 expects
    // Resume, while 580 of 600 leaves 20 s and counts as finished, so it expects Play. With no
    // total there is no end to measure against, and 135 expects Resume. removable is true in every
    // row: being in the history is enough for the remove button, whatever the primary one says.
    const struct {
        const char *what;
        QVariant item;
        StreamType type;
        ContinueWatchingEntry entry;
        const char *label;
        bool removable;
    } cases[] = {
        {"a watched channel", QVariant::fromValue(channel), StreamType::live, watched("42", StreamType::live, 0, std::nullopt), "detail_play",
         true},
        {"a playlist film left at 0:26", QVariant::fromValue(playlistFilm), StreamType::live,
         watched("9001", StreamType::live, 0, std::nullopt), "detail_play", true},
        {"a film watched to its end", QVariant::fromValue(detailMovie("5", "Film")), StreamType::movie,
         watched("5", StreamType::movie, 600, 600), "detail_play", true},
        {"a film 20 s before its end", QVariant::fromValue(detailMovie("5", "Film")), StreamType::movie,
         watched("5", StreamType::movie, 580, 600), "detail_play", true},
        {"a film left at 2:15", QVariant::fromValue(detailMovie("5", "Film")), StreamType::movie, watched("5", StreamType::movie, 135, 600),
         "detail_resume", true},
        {"a film of unknown length", QVariant::fromValue(detailMovie("5", "Film")), StreamType::movie,
         watched("5", StreamType::movie, 135, std::nullopt), "detail_resume", true},
        {"a series' last episode seen to its end", QVariant::fromValue(finale), StreamType::series,
         watched("e12", StreamType::series, 1200, 1200, "77"), "detail_play", true},
        {"a series' first episode seen to its end", QVariant::fromValue(finale), StreamType::series,
         watched("e11", StreamType::series, 1200, 1200, "77"), "detail_next_episode", true},
        {"a series' episode half seen", QVariant::fromValue(finale), StreamType::series, watched("e12", StreamType::series, 600, 1200, "77"),
         "detail_resume", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        seriesAnswer = Result<Series>::success(finale);
        setProgress({c.entry});
        show(c.item, c.type);
        QQuickItem *primary = shown("detailPrimary");
        ASSERT_TRUE(primary);
        // Compares with the translation of the key, so the test pins which label is chosen and not
        // its wording. The std::string form makes a mismatch readable in the output.
        EXPECT_EQ(primary->property("label").toString().toStdString(), qml->translations().text(QString::fromLatin1(c.label)).toStdString());
        EXPECT_EQ(shown("detailRemoveHistory")->isVisible(), c.removable);
    }
}

// Nothing of the hero's text sits under the back button or is cut off at the top, whatever the
// window, the language and the length of the title and plot; the page opens at its top and is
// there again after the player.
TEST_F(DetailRoute, TheHeroTextStaysClearOfTheBackButtonAndThePageOpensAtItsTop) {
    // One setting serves both types: the film is left at 135 of 600 and episode e12 at 600 of
    // 1200, so both pages open with something to resume.
    setProgress({watched("123", StreamType::movie, 135, 600), watched("e12", StreamType::series, 600, 1200, "77")});
    for (auto [w, h] : {std::pair{1280, 720}, std::pair{800, 600}})
        for (const char *locale : {"en_US", "de_DE"})
            for (StreamType type : {StreamType::movie, StreamType::series}) {
                // The same name labels the failure trace and the screenshot, so a failing
                // combination leads to its picture. There are eight: two sizes, two languages, two
                // types.
                const QString name = QStringLiteral("%1-%2x%3-%4").arg(toName(type)).arg(w).arg(h).arg(QLatin1String(locale));
                SCOPED_TRACE(name.toStdString());
                movieAnswer = Result<Movie>::success(longMovie());
                seriesAnswer = Result<Series>::success(longSeries());
                // The page is pushed with a short item, and the long texts arrive with the answer.
                // The hero therefore grows after opening, and the check on contentY shows that
                // this growth does not scroll the page.
                show(type == StreamType::movie ? QVariant::fromValue(detailMovie("123", "The Long Night of the Lighthouse Keeper"))
                                               : QVariant::fromValue(detailSeries("77")),
                     type, w, h, locale);
                auto *scroll = shown("detailScroll");
                ASSERT_TRUE(scroll);
                EXPECT_EQ(scroll->property("contentY").toDouble(), 0);
                const QRectF back = rectOf(shown("detailBack"));
                const QRectF title = rectOf(shown("heroTitle"));
                // The back button's bottom edge is the highest place the title may start. The
                // check against 0 below it catches a title pushed out above the window.
                EXPECT_GE(title.top(), back.bottom()) << "the title starts under the back button";
                EXPECT_GE(title.top(), 0);
                shot(name);
                // The trip to the player runs for the film in English, once per window size. The
                // locale is turned into a std::string so that the text is compared and not two
                // pointers.
                if (type == StreamType::movie && locale == std::string("en_US")) {
                    QMetaObject::invokeMethod(shown("detailPrimary"), "activated");
                    qml->settle(400);
                    ASSERT_EQ(router->currentRouteName(), routes::player);
                    EXPECT_EQ(focusedName().toStdString(), "playerKeys");
                    router->popIfPossible();
                    qml->settle(400);
                    // Items are looked up again after the pop instead of going through the earlier
                    // pointers. The rectangle in back is a plain value and can still be compared
                    // with.
                    EXPECT_EQ(shown("detailScroll")->property("contentY").toDouble(), 0) << "after the player";
                    EXPECT_EQ(focusedName().toStdString(), "detailPrimary") << "after the player";
                    EXPECT_GE(rectOf(shown("heroTitle")).top(), back.bottom()) << "after the player";
                }
            }
}

// The keyboard: the page opens with Play focused and its ring seen against the filled button;
// Tab goes on from there.
TEST_F(DetailRoute, PlayHasTheFocusAtOpenWithARingThatShows) {
    setProgress({watched("123", StreamType::movie, 135, 600)});
    movieAnswer = Result<Movie>::success(longMovie());
    show(QVariant::fromValue(detailMovie("123", "The Long Night of the Lighthouse Keeper")), StreamType::movie);
    EXPECT_EQ(focusedName().toStdString(), "detailPrimary");
    QQuickItem *primary = shown("detailPrimary");
    ASSERT_TRUE(primary);
    // The grabbed image is in device pixels and the rectangle in logical ones, so each sample
    // point is multiplied by the ratio. With a ratio of 2 and a left edge at 100, the edge sample
    // is int(100.5 * 2), column 201.
    const QImage frame = qml->grab();
    const QRectF r = rectOf(primary);
    const qreal dpr = frame.devicePixelRatio();
    // The ring's pixels at the button's left edge against the fill just inside it.
    QColor edge = frame.pixelColor(QPoint(int((r.left() + 0.5) * dpr), int(r.center().y() * dpr)));
    QColor outside = frame.pixelColor(QPoint(int((r.left() - 3) * dpr), int(r.center().y() * dpr)));
    const QColor fill = frame.pixelColor(QPoint(int((r.left() + 8) * dpr), int(r.center().y() * dpr)));
    // Adds up the differences of the three channels. Greys of 255 and 235 give exactly 60 and
    // count as equal; 255 and 234 give 63 and count as different.
    const auto differs = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 60;
    };
    const QColor background = frame.pixelColor(QPoint(int((r.left() - 30) * dpr), int(r.center().y() * dpr)));
    // A ring may be drawn on the button's edge or just outside it, so either contrast will do: the
    // edge against the fill 8 pixels in, or the point 3 pixels out against the background 30
    // pixels out.
    EXPECT_TRUE(differs(edge, fill) || differs(outside, background))
        << "no ring seen around the focused Play: " << edge.name().toStdString() << " " << fill.name().toStdString() << " "
        << outside.name().toStdString() << " " << background.name().toStdString() << " dpr " << dpr;
    shot("focus-at-open");
    // focusedName climbs to a named ancestor, so a Tab that merely moved to an unnamed part of the
    // button would still read as detailPrimary and fail. Backtab then shows that the way back
    // leads to Play.
    key(Qt::Key_Tab);
    EXPECT_NE(focusedName().toStdString(), "detailPrimary") << "the first Tab leaves Play";
    key(Qt::Key_Backtab);
    EXPECT_EQ(focusedName().toStdString(), "detailPrimary");
}

// German labels are long: at the default window the buttons still keep one line, so Play is
// where it is in English and nothing else lands in its place.
TEST_F(DetailRoute, TheActionsKeepOneLineInGermanAtTheDefaultWindow) {
    for (const char *locale : {"de_DE", "en_US"}) {
        SCOPED_TRACE(locale);
        setProgress({watched("123", StreamType::movie, 135, 600)});
        movieAnswer = Result<Movie>::success(longMovie());
        show(QVariant::fromValue(detailMovie("123", "The Long Night of the Lighthouse Keeper")), StreamType::movie, 1280, 720, locale);
        const double row = rectOf(shown("detailPrimary")).top();
        for (const char *name : {"detailTrailer", "detailRemoveHistory", "detailFavorite", "detailWatchLater"}) {
            QQuickItem *button = shown(name);
            // A hidden button could pass the position check without being laid out in the row, so
            // visibility comes first.
            ASSERT_TRUE(button && button->isVisible()) << name;
            // Comparing with the bottom of Play, not its top, allows for buttons of different
            // heights on one line. If Play spans 400 to 440, a button starting at 408 passes and
            // one wrapped to 444 fails.
            EXPECT_LT(rectOf(button).top(), rectOf(shown("detailPrimary")).bottom()) << name << " wrapped to a second line";
        }
        EXPECT_GE(row, rectOf(shown("detailBack")).bottom());
        shot(QStringLiteral("actions-%1").arg(QLatin1String(locale)));
    }
}

// Removing a title from the history takes effect at once and can be taken back: the toast's
// Undo saves the removed positions again, so a press meant for Play costs nothing.
TEST_F(DetailRoute, RemovingFromTheHistoryOffersAnUndoThatPutsThePositionBack) {
    setProgress({watched("123", StreamType::movie, 135, 600)});
    cwRemove->reply = [](const auto &) { return Result<Unit>::success(Unit{}); };
    // The scripted save answers with the position and length it was given, so the page gets back
    // what Undo sent and not a fixed entry.
    cwSave->reply = [](const std::optional<ProgressSaveParams> &p) {
        return Result<ContinueWatchingEntry>::success(watched("123", StreamType::movie, p->duration, p->totalDuration));
    };
    movieAnswer = Result<Movie>::success(longMovie());
    // The labels further down are compared as literal German words, so this test depends on the
    // German locale.
    show(QVariant::fromValue(detailMovie("123", "The Long Night of the Lighthouse Keeper")), StreamType::movie, 1280, 720, "de_DE");
    QMetaObject::invokeMethod(shown("detailRemoveHistory"), "activated");
    qml->settle(100);
    // The count is asserted before params(0) is read, so there is a recorded call to look at. The
    // same order is used for the save below.
    ASSERT_EQ(cwRemove->count(), 1u);
    EXPECT_EQ(cwRemove->params(0)->streamIds, QStringList{"123"});
    EXPECT_FALSE(shown("detailRemoveHistory")->isVisible());
    EXPECT_EQ(shown("detailPrimary")->property("label").toString().toStdString(), "Abspielen");
    const QVariantMap toast = toasts->current();
    ASSERT_FALSE(toast.isEmpty()) << "no toast after the removal";
    // The toast carries translation keys, so these two checks do not depend on the language of the
    // page.
    EXPECT_EQ(toast.value("message").toMap().value("key").toString().toStdString(), "detail_history_removed");
    EXPECT_EQ(toast.value("actionLabel").toMap().value("key").toString().toStdString(), "button_undo");
    // Stands for a press on the toast's Undo. The save that follows must carry the 135 and 600 set
    // at the start, and the page must return to its state before the removal.
    toasts->actionTapped();
    qml->settle(100);
    ASSERT_EQ(cwSave->count(), 1u);
    EXPECT_EQ(cwSave->params(0)->streamId, "123");
    EXPECT_EQ(cwSave->params(0)->duration, 135);
    EXPECT_EQ(cwSave->params(0)->totalDuration, 600);
    EXPECT_TRUE(shown("detailRemoveHistory")->isVisible());
    EXPECT_EQ(shown("detailPrimary")->property("label").toString().toStdString(), "Fortsetzen");
}

// A panel that is down: the title keeps its own name and rating and the page says, quietly, that
// the provider did not give the details, with a Retry that asks again. A panel that answers shows
// no such line.
TEST_F(DetailRoute, APanelThatFailsTheDetailsIsSaidQuietlyWithARetry) {
    FakePanel panel(QStringLiteral("bob"), QStringLiteral("s3cret-pass"));
    QString closedPort;
    {
        // This panel lives just for the block. Its address outlives it, which gives a URL whose
        // port was in use a moment ago and now has no server behind it.
        FakePanel gone;
        closedPort = gone.serverUrl();
    }
    auto vodInfo = std::make_shared<VodInfoFetcher>(std::chrono::seconds(5));
    // For the closed port the answer does not matter, since no request gets through to a panel.
    // The shot field becomes the start of the screenshot's name.
    const struct {
        const char *what;
        const char *shot;
        QString server;
        std::optional<HttpReply> answer;  // none: the fixture's details
        bool failed;
    } cases[] = {
        {"a panel answering 500", "http500", panel.serverUrl(), HttpReply::text("Internal Server Error", "text/plain", 500), true},
        {"a panel whose port is closed", "closed", closedPort, std::nullopt, true},
        {"a panel that answers", "answers", panel.serverUrl(), std::nullopt, false},
    };
    Movie film = detailMovie("123", "The Film");
    // The rating belongs to the item the page is pushed with, so seeing 7.9 after a failed load
    // shows that the failure did not wipe what was already known.
    film.rating = 7.9;
    for (auto [w, h] : {std::pair{1280, 720}, std::pair{800, 600}})
        for (const char *locale : {"en_US", "de_DE"})
            for (const auto &c : cases) {
                const QString name = QStringLiteral("%1-%2x%3-%4").arg(QLatin1String(c.shot)).arg(w).arg(h).arg(QLatin1String(locale));
                SCOPED_TRACE(c.what + (" " + name.toStdString()));
                // The reply is set afresh in every round, because the Retry step at the end of the
                // 500 case leaves the panel serving the fixture.
                if (c.answer) panel.serve(QStringLiteral("get_vod_info"), *c.answer);
                else panel.serveFixture(QStringLiteral("get_vod_info"), QStringLiteral("vod_info.json"));
                account.credentials.serverUrl = c.server;
                // Puts a real fetch over HTTP in place of the scripted details, so the failures
                // come from the network. The fetcher is captured as a shared pointer and stays
                // alive with the screen's services.
                rewire = [vodInfo](ContentDetailServices &s) {
                    s.movieDetails = [vodInfo](std::optional<ItemDetailsRequest> r) -> QCoro::Task<Result<Movie>> {
                        // The request is taken by value and so lives in the coroutine's frame,
                        // which keeps this reference valid across the co_await.
                        const auto &cr = r->credentials;
                        auto info = co_await vodInfo->fetchVodInfo(cr.serverUrl, cr.username, cr.password, r->id);
                        if (!info) co_return Result<Movie>::failure(Failure{info.failure().message});
                        co_return Result<Movie>::success(vodInfoToMovie(info.value()));
                    };
                };
                show(QVariant::fromValue(film), StreamType::movie, w, h, locale);
                EXPECT_EQ(shown("heroTitle")->property("text").toString().toStdString(), "The Film");
                QQuickItem *notice = shown("detailLoadFailed");
                // The notice has to exist in the successful case too; there it is merely hidden.
                ASSERT_TRUE(notice) << "no load notice on the page";
                EXPECT_EQ(notice->isVisible(), c.failed);
                shot(QStringLiteral("load-failed-") + name);
                if (!c.failed) {
                    // This text comes from the fixture, so it proves that the details arrived. The
                    // remaining checks concern a failed load and are skipped.
                    EXPECT_EQ(shown("heroDescription")->property("text").toString().toStdString(), "The plot");
                    continue;
                }
                EXPECT_TRUE(shown("heroMetaText")->property("text").toString().contains(QStringLiteral("7.9"))) << "the rating went";
                EXPECT_EQ(shown("detailLoadFailedText")->property("text").toString(), qml->translations().text(QStringLiteral("detail_load_failed")));
                // Retry must end within the notice, with half a pixel allowed for rounding, and
                // the next check keeps it inside the window. The narrow window with German text is
                // the tightest combination.
                EXPECT_GE(rectOf(shown("detailLoadFailed")).right(), rectOf(shown("detailRetry")).right() - 0.5) << "Retry runs out of the line";
                EXPECT_LE(rectOf(shown("detailRetry")).right(), w) << "Retry is off the window";
                EXPECT_EQ(focusedName().toStdString(), "detailPrimary") << "the notice took the focus";
                // Nothing will answer at the closed port, so a Retry there could not succeed. The
                // 500 case alone goes on.
                if (c.server != panel.serverUrl()) continue;
                // The panel is back: Retry asks again and the page fills in.
                panel.serveFixture(QStringLiteral("get_vod_info"), QStringLiteral("vod_info.json"));
                QMetaObject::invokeMethod(shown("detailRetry"), "activated");
                // Retry starts a new load, so loadDone is awaited again before the page is
                // checked. The fixture had to be in place before the press, or the second request
                // would have met the 500 as well.
                runTask([](ContentDetailScreen *s) -> QCoro::Task<void> { co_await s->loadDone(); }(screen.get()));
                qml->settle(100);
                EXPECT_FALSE(shown("detailLoadFailed")->isVisible()) << "after Retry";
                EXPECT_EQ(shown("heroDescription")->property("text").toString().toStdString(), "The plot") << "after Retry";
            }
}

}  // namespace
}  // namespace brevlin::test
