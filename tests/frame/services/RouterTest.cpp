// The router's table, argument records, the lock after a pop, the sign-out listener and the
// route-change counter. Time is moved by hand through FakeClock.

#include "app/core/FlavorConfig.h"
#include "app/frame/router/AppRouter.h"
#include "app/frame/router/RouteNames.h"
#include "app/frame/router/RouteParams.h"
#include "tests/frame/services/FakeBackend.h"
#include "tests/support/Coro.h"
#include "tests/support/FakeClock.h"

#include <gtest/gtest.h>

namespace brevlin {
namespace {

using namespace std::chrono_literals;

// Each test gets a new router with its table built, a clock that moves only when the test advances
// it, and the log collected line by line in lines. Tests steer the router, then read names(),
// depth() or the pages on the stack.
class RouterTest : public ::testing::Test {
protected:
    void SetUp() override {
        FlavorConfig::initialize();
        // The observer holds this fixture, so TearDown has to take it out again. A line logged
        // later would otherwise be appended to a list that no longer exists.
        AppLogger::TEST_setLineObserver([this](const QString &line) { lines.append(line); });
        router = std::make_shared<AppRouter>(std::make_shared<AppLogger>(), clock);
        router->buildRouteTable();
    }
    void TearDown() override {
        AppLogger::TEST_setLineObserver({});
        FlavorConfig::TEST_reset();
    }
    QStringList names() const {
        QStringList out;
        // An empty stack entry becomes "<gone>", so a failed comparison shows where it sits
        // instead of crashing on it.
        for (const auto &p : router->stack()) out.append(p ? p->name() : QStringLiteral("<gone>"));
        return out;
    }

    std::shared_ptr<test::FakeClock> clock = std::make_shared<test::FakeClock>();
    std::shared_ptr<AppRouter> router;
    QStringList lines;
};

TEST_F(RouterTest, TableHasEveryRouteWithItsDurations) {
    EXPECT_EQ(router->routes().size(), 21u);
    for (const auto &[name, def] : router->routes()) {
        // The lock test below leans on these durations: 200ms gives the 250ms window there and the
        // player's 340ms gives 390ms.
        const auto expected = name == routes::player ? 340ms : 200ms;
        EXPECT_EQ(def.enterDuration, expected) << name.toStdString();
        EXPECT_EQ(def.exitDuration, expected) << name.toStdString();
        EXPECT_FALSE(def.transition.has_value());
    }
}

TEST_F(RouterTest, RoutesWithARecordFailWithTheirTextsWhenItIsMissingOrOfAnotherKind) {
    struct Case {
        QString route;
        std::any record;
        const char *missingText;
    };
    const std::vector<Case> cases = {
        {routes::contentDetail, ContentDetailParams{}, "ContentDetailParams required for content-detail route"},
        {routes::search, SearchPageParams{}, "SearchPageParams required for search route"},
        {routes::favorites, FavoritesPageParams{}, "FavoritesPageParams required for favorites route"},
        {routes::supportThread, SupportThreadParams{}, "SupportThreadParams required for support-thread route"},
        {routes::player, PlayerPageParams{}, "PlayerPageParams required for player route"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.route.toStdString());
        // Forced, so a lock can't drop it, and each case starts from home alone.
        router->replaceAll(routes::home, true);
        // The empty braces make an empty std::any, which is the missing record. The push still
        // succeeds, and the error is carried by the page.
        router->pushNamed(c.route, {}, true);
        RoutePage *page = router->stack().back();
        EXPECT_EQ(page->name(), c.route);  // the route is on the stack with an empty page
        EXPECT_EQ(page->errorText(), QString::fromLatin1(c.missingText));
        EXPECT_TRUE(page->screenUrl().toString().endsWith("EmptyPage.qml"));
        EXPECT_TRUE(lines.last().contains(QString::fromLatin1(c.missingText))) << lines.last().toStdString();

        // A record of another kind must give a text of its own. The test asks only that it is
        // there and differs from the missing-record text.
        router->pushNamed(c.route, QString("not a record"), true);
        EXPECT_FALSE(router->stack().back()->errorText().isEmpty());
        EXPECT_NE(router->stack().back()->errorText(), QString::fromLatin1(c.missingText));

        router->pushNamed(c.route, c.record, true);
        // The page has to be read again: the old pointer still names the first, failed page
        // further down the stack.
        page = router->stack().back();
        EXPECT_TRUE(page->errorText().isEmpty());
        ASSERT_NE(page->controller(), nullptr);
        EXPECT_EQ(page->controller()->params().type(), c.record.type());
    }
}

TEST_F(RouterTest, LeadingSlashIsStrippedButALoneSlashIsAnUnknownRoute) {
    router->replaceAll(routes::home, true);
    router->pushNamed(QStringLiteral("/search"), SearchPageParams{});
    EXPECT_EQ(names(), (QStringList{"home", "search"}));

    lines.clear();
    // Stripping would leave no name here, so the message keeps "/" as it was given. The push is
    // forced, which shows that force does not help an unknown route: the depth stays 2 and one
    // error is logged.
    router->pushNamed(QStringLiteral("/"), {}, true);
    EXPECT_EQ(router->depth(), 2);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith("[error] [@AppRouter] Navigating to / failed.\n")) << lines[0].toStdString();

    lines.clear();
    // An unknown name is refused before the stack is touched. Both calls leave home and search in
    // place, and each logs its own text.
    router->replaceAll(QStringLiteral("nowhere"), true);
    router->replace(QStringLiteral("nowhere"));
    EXPECT_EQ(names(), (QStringList{"home", "search"}));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains("Navigating to nowhere as root failed.\n"));
    EXPECT_TRUE(lines[1].contains("Replacing with nowhere failed.\n"));
}

TEST_F(RouterTest, PushCompletesWithThePopAndReplaceSwapsTheTop) {
    router->replaceAll(routes::home, true);
    bool done = false;
    // The closure is kept in a named variable because the coroutine reads its captures through it
    // after it resumes. QCoro tasks start at once, so the push has already happened when replace
    // runs below.
    auto waiter = [&]() -> QCoro::Task<void> {
        co_await router->pushNamed(routes::support);
        done = true;
    };
    auto task = waiter();
    router->replace(routes::supportTicketCreate);
    EXPECT_EQ(names(), (QStringList{"home", "support-ticket-create"}));
    // The waiter may be resumed through the event loop, so done is checked only after the loop has
    // had a turn.
    test::spin(10ms);
    EXPECT_TRUE(done);  // the pushed page left the stack when it was replaced

    EXPECT_TRUE(router->popIfPossible());
    EXPECT_FALSE(router->popIfPossible());  // the last page stays
    EXPECT_EQ(names(), QStringList{"home"});
}

TEST_F(RouterTest, PopLocksUnforcedNavigationForItsWindow) {
    // The expected locks equal the shorter of the time shown and the route's duration, plus 50ms:
    // 100 + 50 = 150 for a page shown 100ms, 200 + 50 = 250 for one shown 10s, and 340 + 50 = 390
    // for the player.
    struct Case {
        QString route;
        std::any record;
        std::chrono::milliseconds shownFor;
        std::chrono::milliseconds lock;
    };
    const std::vector<Case> cases = {
        {routes::support, {}, 100ms, 150ms},
        {routes::support, {}, 10s, 250ms},
        {routes::player, PlayerPageParams{}, 10s, 390ms},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.route.toStdString() + " shown " + std::to_string(c.shownFor.count()));
        // One second outlasts the longest lock, 390ms. Without it the unforced replaceAll below
        // would be dropped in the second and third case.
        clock->advance(1s);  // any earlier lock has ended
        router->replaceAll(routes::home);
        router->pushNamed(c.route, c.record);
        clock->advance(c.shownFor);
        router->popIfPossible();
        EXPECT_FALSE(router->isReady());

        router->pushNamed(routes::support);
        router->replaceAll(routes::login);
        EXPECT_EQ(names(), QStringList{"home"});  // both dropped, silently

        // One millisecond before the end the lock still holds; for the first case that is 149ms
        // after the pop.
        clock->advance(c.lock - 1ms);
        router->pushNamed(routes::support);
        EXPECT_EQ(router->depth(), 1);
        router->pushNamed(routes::support, {}, true);  // force goes through the lock
        EXPECT_EQ(router->depth(), 2);
        router->replace(routes::tvLanguage);  // replace has no lock
        EXPECT_EQ(names(), (QStringList{"home", "tv-language"}));

        // Now exactly the lock's length has passed, so the end of the window already counts as
        // ready. The push then lands on home and tv-language, which makes the depth 3.
        clock->advance(1ms);
        EXPECT_TRUE(router->isReady());
        router->pushNamed(routes::support);
        EXPECT_EQ(router->depth(), 3);
    }
}

TEST_F(RouterTest, SignOutReturnsToLoginExceptFromTheSignInGateAndCodeFlowPages) {
    test::FakeBackendAccess backend;
    router->listenForSignOut(backend);
    // A plain QObject is enough as navigator: the listener acts on a sign-out only once one is
    // attached.
    QObject view;

    router->replaceAll(routes::home);
    router->pushNamed(routes::support);
    backend.emitAuth(AuthChange::signedOut);
    EXPECT_EQ(names(), (QStringList{"home", "support"}));  // no navigator yet

    router->attachNavigator(&view);
    // Another kind of auth change must leave the stack alone even with a navigator attached.
    backend.emitAuth(AuthChange::tokenRefreshed);
    EXPECT_EQ(router->depth(), 2);
    backend.emitAuth(AuthChange::signedOut);
    EXPECT_EQ(names(), QStringList{"login"});

    // These pages are used without a session or while it ends, so a sign-out must not pull the
    // user away to login.
    for (const QString &stay : {routes::signup, routes::appGate, routes::forgotPassword, routes::deleteAccount}) {
        router->replaceAll(stay, true);
        backend.emitAuth(AuthChange::signedOut);
        EXPECT_EQ(names(), QStringList{stay});
    }
}

TEST_F(RouterTest, RouteChangesInOneTurnCountOnceAndDialogsNotAtAll) {
    RouteChangeCounter &counter = *router->routeChanges();
    router->addObserver(&counter);
    router->replaceAll(routes::home);
    router->pushNamed(routes::support);
    router->pushNamed(routes::tvLanguage);
    // The three changes are only noted so far. The count rises when the event loop runs, once for
    // the whole turn.
    EXPECT_EQ(counter.count(), 0);
    test::spin(5ms);
    EXPECT_EQ(counter.count(), 1);

    // The test plays a dialog by handing the counter a route without a name. The count must stay 1
    // even after the loop has run.
    counter.didPush(RouteInfo{QString(), false}, std::nullopt);
    test::spin(5ms);
    EXPECT_EQ(counter.count(), 1);

    router->popIfPossible();
    test::spin(5ms);
    EXPECT_EQ(counter.count(), 2);
}

TEST_F(RouterTest, BuildersWithAVariantNeedTheFlavour) {
    // The table was built in SetUp with the flavour present, so what fails here is building the
    // home page. The error ends up as the page's text, and the page still goes on the stack. The
    // support page does not need the flavour and comes up without an error.
    FlavorConfig::TEST_reset();
    router->replaceAll(routes::home, true);
    ASSERT_EQ(router->depth(), 1);
    EXPECT_EQ(router->stack().back()->errorText(),
              "FlavorConfig has not been initialized. Call FlavorConfig.initialize() first.");
    router->replaceAll(routes::support, true);
    EXPECT_TRUE(router->stack().back()->errorText().isEmpty());
}

}  // namespace
}  // namespace brevlin
