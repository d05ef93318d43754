// The router's stack shown by the QML navigator in a real (offscreen) view, and the screen
// lifecycle hooks of the pages and their controllers.

#include "app/core/FlavorConfig.h"
#include "app/frame/lifecycle/AppLifecycle.h"
#include "app/frame/router/AppRouter.h"
#include "app/frame/router/ControllerScreen.h"
#include "app/frame/router/RouteNames.h"
#include "tests/support/Coro.h"

#include <QQuickItem>
#include <QQuickView>
#include <gtest/gtest.h>

namespace brevlin {
namespace {

using namespace std::chrono_literals;

// Writes each hook as "name:c.hook" into a log owned by the test, which must outlive the
// controller. Page signals go into the same log with "p." in place of "c.", so the order between
// page and controller can be checked.
class RecordingController : public ScreenController {
public:
    RecordingController(QString name, QStringList *log, std::shared_ptr<AppRouter> router)
        : ScreenController(std::make_shared<AppLogger>(), std::move(router)), m_name(std::move(name)), m_log(log) {}
    // Recorded before the base class runs, so the entry precedes whatever the base hook causes.
    // The same holds for dispose.
    void onStart() override { record("start"); ScreenController::onStart(); }
    void onReady() override { record("ready"); }
    void onResume() override { record("resume"); }
    void onClose() override { record("close"); }
    void onDispose() override { record("dispose"); ScreenController::onDispose(); }

private:
    void record(const char *hook) { m_log->append(m_name + ":c." + hook); }
    QString m_name;
    QStringList *m_log;
};

// Joins a real router to the real QML navigator. Recording controllers take the place of three
// screens' own, and their pages share one placeholder, so the tests see the hooks and not the
// content.
class LifecycleTest : public ::testing::Test {
protected:
    void SetUp() override {
        FlavorConfig::initialize();
        AppLifecycle::instance().TEST_reset();
        AppLifecycle::instance().moveTo(AppLifecycleState::resumed);
        router = std::make_shared<AppRouter>(std::make_shared<AppLogger>());
        router->buildRouteTable();
        // Pages that record the lifecycle calls the router makes; no screen of the program is under test.
        for (const QString &route : {routes::home, routes::support, routes::tvLanguage}) {
            // The factory runs when a page is created, not here, and gives each controller the
            // name of its route for the log.
            router->bindScreen(route, {QUrl("qrc:/qt/qml/Brevlin/Frame/router/qml/PlaceholderPage.qml"),
                                       [this, route] { return std::make_shared<RecordingController>(route, &log, router); }});
        }
        view = std::make_unique<QQuickView>();
        // Initial properties apply when the root item is created, so they must be set before the
        // source.
        view->setInitialProperties({{"router", QVariant::fromValue(router.get())}});
        view->setSource(QUrl("qrc:/qt/qml/Brevlin/Frame/router/qml/AppNavigator.qml"));
        ASSERT_EQ(view->status(), QQuickView::Ready);
        view->resize(640, 360);
        // A view that is not shown renders no frame, and the ready hook waits for the first one.
        view->show();
    }
    void TearDown() override {
        // The view's QML holds a plain pointer to the router, so the view has to go first.
        view.reset();
        router.reset();
        AppLifecycle::instance().TEST_reset();
        FlavorConfig::TEST_reset();
    }

    // Pushes (or replaces all with) a route and waits until its page has had its first frame.
    RoutePage *show(const QString &route, bool asRoot = false) {
        if (asRoot) router->replaceAll(route, true);
        else router->pushNamed(route, {}, true);
        RoutePage *page = router->stack().back();
        // The wait looks for a log entry, so showing the same route twice without clearing the log
        // would match the old one at once.
        EXPECT_TRUE(test::spinUntil([&] { return log.contains(route + ":c.ready"); }, 3s)) << route.toStdString();
        // Signals are connected only after the first frame, so what a page emits during its
        // creation is not in the log.
        watch(page);
        return page;
    }
    void watch(RoutePage *page) {
        ControllerScreen *screen = page->screen();
        ASSERT_NE(screen, nullptr);
        // The handlers keep a copy of the name, so they do not need the page when the signals
        // arrive.
        const QString n = page->name();
        QObject::connect(screen, &ControllerScreen::becameVisible, [this, n] { log.append(n + ":p.visible"); });
        QObject::connect(screen, &ControllerScreen::becameHidden, [this, n] { log.append(n + ":p.hidden"); });
        QObject::connect(screen, &ControllerScreen::resumed, [this, n] { log.append(n + ":p.resume"); });
        QObject::connect(screen, &ControllerScreen::paused, [this, n] { log.append(n + ":p.pause"); });
        QObject::connect(screen, &ControllerScreen::stopped, [this, n] { log.append(n + ":p.stop"); });
        QObject::connect(screen, &ControllerScreen::closed, [this, n] { log.append(n + ":p.close"); });
    }
    int stackViewDepth() const { return view->rootObject()->property("depth").toInt(); }

    QStringList log;
    std::shared_ptr<AppRouter> router;
    std::unique_ptr<QQuickView> view;
};

TEST_F(LifecycleTest, CreationRunsThePageThenTheControllerAndReadyAfterTheFirstFrame) {
    RoutePage *home = show(routes::home, true);
    // The exact pair also shows that no resume hook runs between start and ready, although the
    // program is already in resumed.
    EXPECT_EQ(log.mid(0, 2), (QStringList{"home:c.start", "home:c.ready"}));
    EXPECT_TRUE(home->controller()->isActive());
    EXPECT_TRUE(home->controller()->isVisible());
    EXPECT_EQ(home->controller()->context(), home->screen());
    EXPECT_EQ(stackViewDepth(), 1);
}

TEST_F(LifecycleTest, CoveredPageIsHiddenAndVisibleAgainAfterThePop) {
    RoutePage *home = show(routes::home, true);
    RoutePage *support = show(routes::support);
    EXPECT_FALSE(home->controller()->isVisible());
    EXPECT_TRUE(support->controller()->isVisible());
    EXPECT_EQ(stackViewDepth(), 2);

    log.clear();
    // The controller is read directly after the pop, before the event loop runs again. The screen
    // is followed by a QPointer, which turns null when it is deleted.
    ScreenController *supportController = support->controller();
    QPointer<ControllerScreen> supportScreen = support->screen();
    router->popIfPossible();
    // All of this happens within the pop call: the controller is disposed before its page stops
    // and hides, and only then does the page below become visible.
    EXPECT_EQ(log, (QStringList{"support:c.dispose", "support:p.stop", "support:p.hidden", "home:p.visible"}));
    EXPECT_FALSE(supportController->isActive());
    EXPECT_TRUE(home->controller()->isVisible());
    // The navigator removes the item and deletes the screen later, in the event loop.
    EXPECT_TRUE(test::spinUntil([&] { return stackViewDepth() == 1 && !supportScreen; }, 3s));
}

TEST_F(LifecycleTest, PauseAndResumeRunEachHookOnceAndOnlyTheTopPageBecomesVisible) {
    RoutePage *home = show(routes::home, true);
    RoutePage *language = show(routes::tvLanguage);
    // Cleared so that the comparisons below see only what the lifecycle changes cause.
    log.clear();

    AppLifecycle::instance().moveTo(AppLifecycleState::paused);
    EXPECT_FALSE(language->controller()->isActive());
    // Pausing reaches covered pages too, not just the one on top.
    EXPECT_FALSE(home->controller()->isActive());
    EXPECT_EQ(log.filter("tv-language"), QStringList{"tv-language:p.pause"});

    AppLifecycle::instance().moveTo(AppLifecycleState::resumed);
    // The page's signal comes before the controller's hook, and each appears once.
    EXPECT_EQ(log.filter("tv-language"), (QStringList{"tv-language:p.pause", "tv-language:p.resume", "tv-language:c.resume"}));
    EXPECT_TRUE(language->controller()->isActive());
    EXPECT_TRUE(language->controller()->isVisible());
    EXPECT_TRUE(home->controller()->isActive());
    EXPECT_FALSE(home->controller()->isVisible());  // still covered

    // Detaching closes the controllers of the whole stack, including the covered home page.
    AppLifecycle::instance().moveTo(AppLifecycleState::detached);
    EXPECT_TRUE(log.contains("tv-language:p.close"));
    EXPECT_TRUE(log.contains("tv-language:c.close"));
    EXPECT_TRUE(log.contains("home:c.close"));
}

TEST_F(LifecycleTest, BackIsRefusedWhileInactiveOrWhenThePageSaysNo) {
    show(routes::home, true);
    RoutePage *support = show(routes::support);

    AppLifecycle::instance().moveTo(AppLifecycleState::inactive);
    router->requestBack();
    // A back request takes effect through the event loop, so a wrongly accepted one needs this
    // time to show up in the depth.
    test::spin(20ms);
    EXPECT_EQ(router->depth(), 2);

    // Back in resumed, so the page's own refusal is now the only thing that can hold the request.
    AppLifecycle::instance().moveTo(AppLifecycleState::resumed);
    support->screen()->setProperty("backAllowed", false);
    router->requestBack();
    test::spin(20ms);
    EXPECT_EQ(router->depth(), 2);

    support->screen()->setProperty("backAllowed", true);
    router->requestBack();
    EXPECT_TRUE(test::spinUntil([&] { return router->depth() == 1; }, 1s));
}

TEST_F(LifecycleTest, ReplaceAllDisposesEveryPageAndShowsTheNewRoot) {
    show(routes::home, true);
    show(routes::support);
    // Passing true replaces the whole stack, so the covered home page is disposed along with the
    // visible one.
    RoutePage *language = show(routes::tvLanguage, true);
    EXPECT_TRUE(log.contains("home:c.dispose"));
    EXPECT_TRUE(log.contains("support:c.dispose"));
    EXPECT_TRUE(language->controller()->isVisible());
    // The router's stack changes at once; the QML stack follows later and is waited for.
    EXPECT_TRUE(test::spinUntil([&] { return stackViewDepth() == 1; }, 3s));
}

TEST_F(LifecycleTest, PageWithoutItsRecordShowsAnEmptyPage) {
    show(routes::home, true);
    // Pushed directly and not through show(), which waits for a ready entry from a controller that
    // this page never gets. The route takes a parameter record, and none is given.
    router->pushNamed(routes::supportThread, {}, true);
    // The page without a controller still gets a screen, so the wait covers both the depth and the
    // screen.
    EXPECT_TRUE(test::spinUntil([&] { return stackViewDepth() == 2 && router->stack().back()->screen(); }, 3s));
    EXPECT_EQ(router->stack().back()->errorText(), "SupportThreadParams required for support-thread route");
    EXPECT_EQ(router->stack().back()->controller(), nullptr);
}

}  // namespace
}  // namespace brevlin
