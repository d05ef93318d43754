// Remote-control focus navigation: the controller's graph rules, and the QML scope driven by
// real key events (moves, throttled repeats, activation, covered routes).
#include "app/frame/focus/TvFocusController.h"
#include "app/frame/focus/TvFocusRouteObserver.h"
#include "app/frame/focus/TvFocusScope.h"
#include "tests/frame/look/QmlHarness.h"
#include "tests/support/FakeClock.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <gtest/gtest.h>

namespace brevlin {
namespace {

// Links a node sideways only. A neighbour left out stays nullopt, which is different from naming
// an id that nobody registered; the tests below use both.
TvFocusNode row(QString id, std::optional<QString> left = {}, std::optional<QString> right = {}) {
    TvFocusNode n;
    n.id = std::move(id);
    n.leftId = std::move(left);
    n.rightId = std::move(right);
    return n;
}

class FocusGraph : public ::testing::Test {
protected:
    // a <-> b <-> c, registered in that order.
    void SetUp() override {
        for (auto n : {row("a", {}, "b"), row("b", "a", "c"), row("c", "b", {})}) {
            // The id is captured by value because n is the loop's own copy and is gone after each
            // pass, while the callback is run later by controller.focus() and move().
            n.onFocus = [this, id = n.id] { focusLog.push_back(id); };
            controller.registerNode(n);
        }
    }
    QString focused() const { return controller.state().focusedId.value_or("<none>"); }
    TvFocusController controller;
    std::vector<QString> focusLog;
};

TEST_F(FocusGraph, MovesAlongNamedNeighboursAndIgnoresUnknownOnes) {
    EXPECT_EQ(focused(), "<none>");
    controller.move(TvFocusDirection::right);  // nothing focused: nothing happens
    EXPECT_EQ(focused(), "<none>");
    controller.focus("a");
    controller.move(TvFocusDirection::right);
    EXPECT_EQ(focused(), "b");
    controller.move(TvFocusDirection::up);  // no up neighbour
    EXPECT_EQ(focused(), "b");
    // The new right neighbour names an id that was never registered, so the next move has a target
    // on paper but none in the graph, and the focus has to stay on b.
    TvFocusNode b = row("b", "a", "ghost");  // an update counts at the next key
    controller.updateNode(b);
    controller.move(TvFocusDirection::right);
    EXPECT_EQ(focused(), "b");
    // One entry comes from focus("a") and one from the move to b. The up key was sent while b
    // still had its callback, so a move without a target must not announce b a second time.
    EXPECT_EQ(focusLog, (std::vector<QString>{"a", "b"}));
}

TEST_F(FocusGraph, AResolverAnsweringNoneFallsBackToTheIdField) {
    TvFocusNode a = row("a", {}, "b");
    std::optional<QString> answer;
    // Captured by reference, so the test can change the resolver's answer between two moves
    // without another updateNode().
    a.rightResolver = [&answer] { return answer; };
    controller.updateNode(a);
    controller.focus("a");
    // The resolver says c while rightId says b: landing on c shows that the resolver is asked
    // first. After the reset below the same key lands on b.
    answer = "c";
    controller.move(TvFocusDirection::right);
    EXPECT_EQ(focused(), "c");
    controller.focus("a");
    answer.reset();
    controller.move(TvFocusDirection::right);
    EXPECT_EQ(focused(), "b");
}

TEST_F(FocusGraph, RemovingTheFocusedNodePicksLeftThenUpRightDownThenTheFirst) {
    struct Case {
        const char *name;
        TvFocusNode removed;
        std::vector<QString> stillThere;
        QString expected;
    };
    // The parameters follow the order of preference under test: left, up, right, down.
    const auto node = [](std::optional<QString> l, std::optional<QString> u, std::optional<QString> r,
                         std::optional<QString> d) {
        TvFocusNode n;
        n.id = "x";
        n.leftId = l, n.upId = u, n.rightId = r, n.downId = d;
        return n;
    };
    // "gone" is an id missing from stillThere. Such a neighbour must be passed over, not end the
    // search: in "then up" the left id leads nowhere and u wins. In "then down" the node d wins
    // although "first" was registered earlier, since the first registered node is only the last
    // resort.
    const std::vector<Case> cases = {
        {"left first", node("l", "u", "r", "d"), {"l", "u", "r", "d"}, "l"},
        {"then up", node("gone", "u", "r", "d"), {"u", "r", "d"}, "u"},
        {"then right", node({}, "gone", "r", "d"), {"r", "d"}, "r"},
        {"then down", node({}, {}, {}, "d"), {"first", "d"}, "d"},
        {"then the first registered", node("gone", {}, {}, {}), {"first", "second"}, "first"},
        {"none left", node({}, {}, {}, {}), {}, "<none>"},
    };
    for (const Case &c : cases) {
        // A new controller for each case: the fixture's a, b and c would otherwise always be there
        // to take the focus, and "none left" could not happen.
        TvFocusController fresh;
        // The survivors go in before x, so the first registered node is the first entry of
        // stillThere and never x itself.
        for (const QString &id : c.stillThere) fresh.registerNode(row(id));
        fresh.registerNode(c.removed);
        fresh.focus("x");
        fresh.unregisterNode("x");
        EXPECT_EQ(fresh.state().focusedId.value_or("<none>"), c.expected) << c.name;
    }
}

TEST_F(FocusGraph, PendingRequestsAndAutofocusTakeTheFocusOnRegistration) {
    controller.focus("a");
    // No such node yet: the focus stays on a, and the request is kept until a node with this id
    // registers.
    controller.focus("late");
    EXPECT_EQ(focused(), "a");
    controller.registerNode(row("late"));
    EXPECT_EQ(focused(), "late");
    TvFocusNode eager = row("eager");
    // Autofocus wins even though another node already holds the focus.
    eager.autofocus = true;
    controller.registerNode(eager);
    EXPECT_EQ(focused(), "eager");
    controller.registerNode(row("a"));  // already there: ignored, focus unchanged
    EXPECT_EQ(focused(), "eager");
}

TEST_F(FocusGraph, DisabledControllerIgnoresMovesFocusAndActivation) {
    int activations = 0;
    TvFocusNode a = row("a", {}, "b");
    a.onActivate = [&] { ++activations; };
    controller.updateNode(a);
    controller.focus("a");
    controller.setEnabled(false);
    controller.move(TvFocusDirection::right);
    controller.activate();
    // Refused and also not remembered: once the controller is enabled again, activate() reaches
    // the callback of a, which c does not have, so the final count of 1 proves that a kept the
    // focus.
    controller.focus("c");
    EXPECT_EQ(focused(), "a");
    EXPECT_EQ(activations, 0);
    controller.setEnabled(true);
    controller.activate();
    EXPECT_EQ(activations, 1);
}

// ---- the QML scope with key events ----------------------------------------------------------

class FocusKeys : public ::testing::Test {
protected:
    // Loads four items linked in a row, with an empty id at each end. A failed ASSERT here keeps
    // the test body from running, so the tests can use root and scope without checking them.
    void SetUp() override {
        root = qml.load(R"(
            import QtQuick
            import Brevlin.Frame
            TvFocusScope {
                id: scope
                objectName: "scope"
                property int activations: 0
                property string activatedId
                Row {
                    Repeater {
                        model: ["one", "two", "three", "four"]
                        TvFocusItem {
                            required property string modelData
                            required property int index
                            objectName: modelData
                            width: 100; height: 40
                            focusId: modelData
                            autofocus: index === 0
                            leftId: ["", "one", "two", "three"][index]
                            rightId: ["two", "three", "four", ""][index]
                            onActivated: { scope.activations++; scope.activatedId = modelData }
                        }
                    }
                }
            })");
        ASSERT_TRUE(root);
        scope = qobject_cast<TvFocusScopeItem *>(root);
        ASSERT_TRUE(scope);
        // Repeats are then timed by the fake clock, so the throttle test does not depend on how
        // fast the machine runs.
        scope->setClock(clock);
        qml.settle(20);
    }
    void key(int key, bool repeat = false) {
        // The last argument sets the auto-repeat flag, which is how a held key differs from a new
        // press. sendEvent() delivers before it returns, so the focus can be read straight
        // afterwards.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), repeat);
        QCoreApplication::sendEvent(&qml.window(), &press);
    }
    QString focused() { return scope->focusedId(); }

    test::QmlHarness qml;
    std::shared_ptr<test::FakeClock> clock = std::make_shared<test::FakeClock>();
    QQuickItem *root = nullptr;
    TvFocusScopeItem *scope = nullptr;
};

TEST_F(FocusKeys, ArrowsMoveEnterActivatesAndItemsSeeTheirFocus) {
    EXPECT_EQ(focused(), "one");  // autofocus after the first frame
    EXPECT_TRUE(test::child(root, "one")->property("focused").toBool());
    key(Qt::Key_Right);
    key(Qt::Key_Right);
    EXPECT_EQ(focused(), "three");
    EXPECT_FALSE(test::child(root, "one")->property("focused").toBool());
    EXPECT_TRUE(test::child(root, "three")->property("focused").toBool());
    key(Qt::Key_Left);
    EXPECT_EQ(focused(), "two");
    // Qt has separate codes for the main key and the one on the number pad; each must activate
    // once, which makes two.
    key(Qt::Key_Return);
    key(Qt::Key_Enter);
    EXPECT_EQ(root->property("activations").toInt(), 2);
    EXPECT_EQ(root->property("activatedId").toString(), "two");
}

TEST_F(FocusKeys, HeldArrowMovesAtMostOnceEvery70Ms) {
    key(Qt::Key_Right);  // the first press moves at once
    EXPECT_EQ(focused(), "two");
    key(Qt::Key_Right, true);  // first repeat is accepted
    EXPECT_EQ(focused(), "three");
    // The swallowed repeat at 69 ms must not restart the wait. One more millisecond makes 70 since
    // the last accepted repeat, and the next one moves; if the swallowed one counted, only 1 ms
    // would have passed.
    clock->advance(std::chrono::milliseconds(69));
    key(Qt::Key_Right, true);  // swallowed
    EXPECT_EQ(focused(), "three");
    clock->advance(std::chrono::milliseconds(1));
    key(Qt::Key_Right, true);
    EXPECT_EQ(focused(), "four");
}

TEST_F(FocusKeys, ACoveredScopeIgnoresKeysAndResumesWhenUncovered) {
    scope->setRoute("tv-settings");
    scope->setTopRoute("tv-settings");
    key(Qt::Key_Right);
    EXPECT_EQ(focused(), "two");
    scope->setTopRoute("tv-language");  // another route covers the screen
    // Only the item's highlight goes. The scope still remembers "two" and gives it back when its
    // route is on top again.
    EXPECT_FALSE(test::child(root, "two")->property("focused").toBool());
    key(Qt::Key_Right);
    key(Qt::Key_Right, true);
    key(Qt::Key_Return);
    EXPECT_EQ(root->property("activations").toInt(), 0);
    scope->setTopRoute("tv-settings");
    EXPECT_EQ(focused(), "two");
    EXPECT_TRUE(test::child(root, "two")->property("focused").toBool());
    key(Qt::Key_Right);
    EXPECT_EQ(focused(), "three");
}

TEST_F(FocusKeys, TheScopeFollowsTheNavigatorsTopRoute) {
    TvFocusRouteObserver &routes = TvFocusRouteObserver::instance();
    scope->setRoute("tv-settings");
    routes.didReplace({"tv-settings"}, std::nullopt);
    key(Qt::Key_Right);
    EXPECT_EQ(focused(), "two");
    // The first argument is the route that arrives, the second the one it covers. With tv-language
    // on top, the scope of tv-settings must ignore the next key.
    routes.didPush({"tv-language"}, RouteInfo{"tv-settings"});
    routes.didPush({"dialog", false}, RouteInfo{"tv-language"});  // not a page: changes nothing
    key(Qt::Key_Right);
    EXPECT_EQ(focused(), "two");
    routes.didPop({"tv-language"}, RouteInfo{"tv-settings"});
    key(Qt::Key_Right);
    EXPECT_EQ(focused(), "three");
    // The observer is one instance shared by the whole process, so a top route left behind would
    // reach the tests that run later.
    routes.TEST_reset();
}

TEST_F(FocusKeys, ItemsRegisterAndUnregisterWithTheirLifetime) {
    auto *two = test::child(root, "two");
    key(Qt::Key_Right);
    EXPECT_EQ(focused(), "two");
    // Deleting the item must also take its node out of the controller, or the focus could stay on
    // an id with no item behind it. Do not use the pointer after this; the checks go through the
    // scope.
    delete two;  // the focused item goes: its left neighbour takes over
    EXPECT_EQ(focused(), "one");
    EXPECT_FALSE(scope->controller().isRegistered("two"));
}

}  // namespace
}  // namespace brevlin
