// Where the player's pieces sit (the split layout, the mini player's size, area, resting place and
// snapping), and the PlayerHost holding a minimised page: the page outlives its route, comes back
// as the same page, and lets its player go when closed or when another player opens.
#include "app/core/FlavorConfig.h"
#include "app/frame/router/AppRouter.h"
#include "app/frame/router/RouteNames.h"
#include "app/player/page/PlayerHost.h"
#include "app/player/page/PlayerLayout.h"
#include "app/player/page/PlayerPage.h"
#include "tests/player/FakePlaybackBackend.h"
#include "tests/support/Coro.h"

#include <gtest/gtest.h>

namespace brevlin {
namespace {

using namespace std::chrono_literals;

// With the split, the video takes the full width at 16:9 but at most half the height, and the
// panel gets the rest. A width of 600 gives 337.5, leaving 662.5 of 1000; a width of 900 would
// give 506.25, so it is cut to 500.
TEST(PlayerLayout, TheSplitOnlyForATallWindowWhereItIsAllowed) {
    struct Case {
        QSizeF window;
        bool allowed;
        QRectF video;
        std::optional<QRectF> panel;
    } cases[] = {
        {{1280, 720}, false, {0, 0, 1280, 720}, std::nullopt},
        {{600, 1000}, false, {0, 0, 600, 1000}, std::nullopt},  // the desktop
        {{1280, 720}, true, {0, 0, 1280, 720}, std::nullopt},
        {{400, 470}, true, {0, 0, 400, 470}, std::nullopt},      // tall but under 480
        {{600, 1000}, true, {0, 0, 600, 337.5}, QRectF(0, 337.5, 600, 662.5)},
        {{900, 1000}, true, {0, 0, 900, 500}, QRectF(0, 500, 900, 500)},  // half the height wins
    };
    for (const auto &c : cases) {
        const auto split = splitLayout(c.window, c.allowed);
        EXPECT_EQ(split.video, c.video) << c.window.width() << "x" << c.window.height();
        EXPECT_EQ(split.panel, c.panel) << c.window.width() << "x" << c.window.height();
    }
}

// The sizes fit 30 % of the window's width, held between 160 and 320, at 16:9. So 1000 gives 300,
// 400 would give 120 and is raised to 160, and 3000 would give 900 and is lowered to 320.
TEST(PlayerLayout, TheMiniPlayerRestsBottomRightAndSnapsToTheNearerSide) {
    EXPECT_EQ(miniPlayerSize({1000, 600}), QSizeF(300, 168.75));
    EXPECT_EQ(miniPlayerSize({400, 300}), QSizeF(160, 90));
    EXPECT_EQ(miniPlayerSize({3000, 2000}), QSizeF(320, 180));

    const QSizeF size = miniPlayerSize({1000, 600});
    // The area bounds the player's top-left corner, not the space it covers. The right limit is
    // 1000 − 300 − 12 = 688. The bottom limit of 355.25 leaves 76 below the player, against 12 at
    // the other edges.
    const QRectF area = miniPlayerArea({1000, 600}, {}, size);
    EXPECT_EQ(area, QRectF(QPointF(12, 12), QPointF(688, 355.25)));
    EXPECT_EQ(miniPlayerRect(area, size, std::nullopt), QRectF(688, 355.25, 300, 168.75));
    // A remembered position outside the area is clamped into it, here to the left edge and the
    // bottom.
    EXPECT_EQ(miniPlayerRect(area, size, QPointF(-50, 900)), QRectF(12, 355.25, 300, 168.75));
    // Insets move the area in; a window too small for it leaves one point.
    EXPECT_EQ(miniPlayerArea({1000, 600}, QMarginsF(10, 20, 30, 40), size), QRectF(QPointF(22, 32), QPointF(658, 315.25)));
    // The player is 160 by 90 here, so x may run from 12 to 200 − 160 − 12 = 28. The bottom limit
    // would be 150 − 90 − 76 = −16, above the top margin, so it is raised to 12 and the area has
    // no height.
    EXPECT_EQ(miniPlayerArea({200, 150}, {}, miniPlayerSize({200, 150})), QRectF(QPointF(12, 12), QPointF(28, 12)));

    struct Drop {
        QPointF at, snapped;
    } drops[] = {{{350, 100}, {688, 100}},     // exactly halfway: right
                 {{349.5, 100}, {12, 100}},
                 {{900, -40}, {688, 12}},      // clamped before it snaps
                 {{12, 500}, {12, 355.25}}};
    // The middle between the side positions 12 and 688 is 350: a drop at 349.5 goes left, one at
    // 350 goes right. The height is kept, apart from the clamping.
    for (const auto &d : drops) EXPECT_EQ(snapMiniPlayer(area, d.at), d.snapped) << d.at.x() << "," << d.at.y();
}

// Routes, host and pages are real, but no screens run: the navigator is a bare QObject. The tests
// therefore call onStart() and onDispose() themselves, in the order a screen would.
class PlayerHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        FlavorConfig::initialize();
        router = std::make_shared<AppRouter>(logger);
        router->buildRouteTable();
        host = std::make_shared<PlayerHost>(router);
        // Pages over a scripted engine, so hand-overs run without media; the program's builder runs in the journeys.
        router->bindScreen(routes::player, {QUrl(), [this]() -> std::shared_ptr<ScreenController> {
            // Must come first: when the host is expanding, this hands back the held page. Building
            // one here regardless would start a second player with its own engine.
            if (auto back = host->takeExpanding()) return back;
            return makePage();
        }});
        router->attachNavigator(&navigator);
        router->replaceAll(routes::home, true);
    }

    std::shared_ptr<PlayerPage> makePage() {
        PlayerPageDeps d;
        d.logger = logger;
        d.router = router;
        d.host = host;
        d.dialogs = dialogs;
        auto e = std::make_shared<test::FakePlaybackBackend>();
        // Each page adds one engine, so the length of `engines` counts the pages built and
        // engines.front() belongs to the first.
        engines.push_back(e);
        d.createSession = [e]() -> PlayerSession {
            auto c = std::make_shared<PlayerController>(PlayerControllerDeps{.engine = e, .localize = [](const QString &k) { return k; }});
            return {c, e, nullptr};
        };
        d.activeAccount = []() -> QCoro::Task<std::optional<IptvAccount>> {
            IptvAccount a;
            a.id = QStringLiteral("acc");
            co_return a;
        };
        d.streamLink = [](StreamLinkRequest r) -> QCoro::Task<Result<StreamLink>> {
            StreamLink l;
            l.url = "http://127.0.0.1/" + r.streamId;
            co_return Result<StreamLink>::success(l);
        };
        d.localize = [](const QString &k, const QVariantMap &) { return k; };
        auto page = std::make_shared<PlayerPage>(std::move(d));
        pages.push_back(page);
        return page;
    }
    static PlayerPageParams channel(const char *id) {
        PlayerPageParams p;
        p.contentType = StreamType::live;
        p.title = QString::fromLatin1(id);
        p.items = {PlaybackItem{.id = id, .title = id}.toVariantMap()};
        return p;
    }
    // The route's screen as the navigator would run it.
    PlayerPage *pushAndStart(PlayerPageParams params) {
        router->pushNamed(routes::player, std::move(params), true);
        auto *page = qobject_cast<PlayerPage *>(router->stack().back()->controller());
        page->onStart();
        // The account and the link come from coroutines; this lets them finish and the stream open
        // before the test looks.
        test::spin(20ms);
        return page;
    }

    QObject navigator;
    std::shared_ptr<const AppLogger> logger = std::make_shared<AppLogger>();
    std::shared_ptr<AppRouter> router;
    std::shared_ptr<PlayerHost> host;
    std::shared_ptr<DialogPresenter> dialogs = std::make_shared<DialogPresenter>();
    std::vector<std::shared_ptr<test::FakePlaybackBackend>> engines;
    // Weak, so that the fixture's own list does not keep a page alive and expired() shows when its
    // last owner has let go.
    std::vector<std::weak_ptr<PlayerPage>> pages;
};

TEST_F(PlayerHostTest, AMinimisedPageOutlivesItsRouteAndComesBackAsItself) {
    PlayerPage *page = pushAndStart(channel("one"));
    ASSERT_EQ(engines.front()->opens.size(), 1u);
    // Kept to compare by address later: the same pointer after minimising and expanding means that
    // the session was never rebuilt.
    PlayerController *controller = page->playerController();
    router->stack().back()->setProperty("probe", 1);

    // The rectangle passed here is what makes hasStartRect() true; the next test minimises without
    // one and expects false.
    page->minimise(QRectF(0, 0, 1280, 720));
    EXPECT_EQ(host->minimisedPage(), page);
    EXPECT_TRUE(host->hasStartRect());
    EXPECT_EQ(router->currentRouteName(), routes::home);
    EXPECT_FALSE(controller->state().controlsVisible);
    page->onDispose();  // the route's screen goes
    test::spin(20ms);
    EXPECT_EQ(page->playerController(), controller);

    // Expanding pushes the player route again, and the route's builder takes the page back from
    // the host. From then on the host holds no page.
    ASSERT_TRUE(host->expand());
    EXPECT_EQ(host->minimisedPage(), nullptr);
    EXPECT_EQ(router->currentRouteName(), routes::player);
    EXPECT_EQ(router->stack().back()->controller(), page);
    // A second onStart() on the same page must keep its session: there is still one engine with
    // one open.
    page->onStart();
    EXPECT_EQ(page->playerController(), controller);
    EXPECT_EQ(engines.size(), 1u);
    EXPECT_EQ(engines.front()->opens.size(), 1u);  // played on, not reopened
    EXPECT_FALSE(page->isMinimised());

    // Nothing held: nothing to expand.
    EXPECT_FALSE(host->expand());
}

TEST_F(PlayerHostTest, ClosingOrOpeningAnotherPlayerReleasesTheHeldOne) {
    pushAndStart(channel("one"))->minimise();
    // A strong reference, needed to inspect the page after the host has dropped it. It has to be
    // reset before the expired() check below can succeed.
    auto first = pages[0].lock();
    first->onDispose();
    EXPECT_FALSE(host->hasStartRect());
    first->closeMinimizedPlayer();
    // The check waits because closing may finish through the event loop. Afterwards the page still
    // exists through `first`, but it has no player and its engine was paused at least once.
    test::spin(50ms);
    EXPECT_EQ(host->minimisedPage(), nullptr);
    EXPECT_EQ(first->playerController(), nullptr);
    EXPECT_GE(engines.front()->pauses, 1);
    first.reset();
    test::spin(20ms);
    EXPECT_TRUE(pages[0].expired());  // the host let it go

    pushAndStart(channel("two"))->minimise();
    auto second = pages[1].lock();
    second->onDispose();
    test::spin(450ms);  // past the router's lock after the minimise's pop
    // Opening another player while one is held must first take the player from the held page, so
    // that two never run together.
    test::runTask(host->openPlayer(channel("three")));
    EXPECT_EQ(second->playerController(), nullptr);
    EXPECT_EQ(router->currentRouteName(), routes::player);
    // `second` is still held here, so its memory cannot be reused for the new page and differing
    // addresses prove differing pages.
    EXPECT_NE(router->stack().back()->controller(), second.get());
    EXPECT_EQ(engines.size(), 3u);
}

}  // namespace
}  // namespace brevlin
