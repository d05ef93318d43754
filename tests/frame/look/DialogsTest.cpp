// Dialogs and toasts: the presenter with its QML layer (barrier, Escape, buttons), the toast
// host's replacement rule and timing, and the shared link and logout flows.
#include "app/frame/dialogs/DialogFlows.h"
#include "app/frame/dialogs/DialogPresenter.h"
#include "app/frame/dialogs/ToastHost.h"
#include "tests/frame/look/QmlHarness.h"
#include "tests/support/Coro.h"
#include "tests/support/FakeClock.h"

#include <QKeyEvent>
#include <QQmlContext>
#include <QTest>
#include <gtest/gtest.h>

namespace brevlin {
namespace {

using namespace std::chrono_literals;

// ---- toasts ----------------------------------------------------------------------------------

class Toasts : public ::testing::Test {
protected:
    std::shared_ptr<test::FakeClock> clock = std::make_shared<test::FakeClock>();
    ToastHost host{clock};
    QString shownMessage() { return host.current().value("message").toMap().value("key").toString(); }
};

TEST_F(Toasts, ANewToastReplacesTheVisibleOneAndDropsTheQueue) {
    ToastHandle first = host.showToast(buildToast(keyText("nav_movies")));
    ToastHandle queued = host.enqueue(buildToast(keyText("nav_tv")));
    EXPECT_EQ(host.queued(), 1u);
    ToastHandle second = host.showToast(buildToast(keyText("nav_series")));
    EXPECT_EQ(shownMessage(), "nav_series");
    EXPECT_EQ(host.queued(), 0u);
    EXPECT_EQ(test::runTask(first.closed()), ToastClosedBy::replaced);
    EXPECT_EQ(test::runTask(queued.closed()), ToastClosedBy::replaced);
    clock->advance(3999ms);
    EXPECT_TRUE(host.isShowing());
    clock->advance(1ms);
    EXPECT_FALSE(host.isShowing());
    EXPECT_EQ(test::runTask(second.closed()), ToastClosedBy::timeout);
}

TEST_F(Toasts, CloseIconAndActionCloseEarly) {
    ToastHandle plain = host.showToast(buildToast(keyText("nav_movies")));
    EXPECT_TRUE(host.current().value("closeIcon").toBool());  // also without an action
    host.closeIconTapped();
    EXPECT_EQ(test::runTask(plain.closed()), ToastClosedBy::closeIcon);

    int retried = 0;
    Toast withAction = buildToast(keyText("nav_tv"), 8s);
    withAction.actionLabel = keyText("button_retry");
    withAction.action = [&] { ++retried; };
    ToastHandle handle = host.showToast(withAction);
    clock->advance(7s);
    EXPECT_TRUE(host.isShowing());
    host.actionTapped();
    EXPECT_EQ(retried, 1);
    EXPECT_FALSE(host.isShowing());
    EXPECT_EQ(test::runTask(handle.closed()), ToastClosedBy::action);
}

// ---- the modal layer -------------------------------------------------------------------------

class Dialogs : public ::testing::Test {
public:
    void SetUp() override {
        qml.engine().rootContext()->setContextProperty("testPresenter", &presenter);
        qml.engine().rootContext()->setContextProperty("testToasts", &toasts);
        root = qml.load(R"(
            import QtQuick
            import Brevlin.Frame
            Rectangle {
                color: Theme.app.background
                property int pageTaps: 0
                // The page is a tile of the program's own kind, so a tap that leaks through a
                // layer above reaches it as it would reach a poster.
                FocusableTapTarget { anchors.fill: parent; onActivated: parent.pageTaps++ }
                DialogLayer { presenter: testPresenter }
                ToastLayer { host: testToasts }
            })");
        ASSERT_TRUE(root);
    }
    std::optional<std::optional<QVariant>> result;
    void open(ModalRequest request) {
        result.reset();
        [](Dialogs *self, ModalRequest r) -> QCoro::Task<void> {
            auto value = co_await self->presenter.showModal(std::move(r));
            self->result = value;
        }(this, std::move(request));
        qml.settle(30);
    }
    void key(int k) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QCoreApplication::sendEvent(&qml.window(), &press);
        qml.settle(20);
    }
    void clickAt(QPointF p) {
        QTest::mouseClick(&qml.window(), Qt::LeftButton, {}, p.toPoint());
        qml.settle(30);
    }
    QQuickItem *button(int index) {
        auto *row = test::child(root, "dialogActions");
        int seen = 0;
        for (QQuickItem *c : row ? row->childItems() : QList<QQuickItem *>())
            if (c->objectName() == "dialogAction" && seen++ == index) return c;
        return nullptr;
    }
    QPointF centreOf(QQuickItem *item) { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)); }

    // The services outlive the QML that binds to them.
    DialogPresenter presenter;
    std::shared_ptr<test::FakeClock> clock = std::make_shared<test::FakeClock>();
    ToastHost toasts{clock};
    test::QmlHarness qml;
    QQuickItem *root = nullptr;
};

TEST_F(Dialogs, AnAlertShowsItsTranslatedTextsOverOneLightBarrier) {
    open(ModalRequest::alert(keyText("dialog_logout_title"), plainText("<b>Provider</b> & co"),
                             {DialogAction{keyText("button_ok"), 7, true}}));
    auto *barrier = test::child(root, "dialogBarrier");
    ASSERT_TRUE(barrier);
    const QColor scrim = barrier->property("color").value<QColor>();
    EXPECT_EQ(scrim.rgb(), QColor(Qt::black).rgb());
    EXPECT_NEAR(scrim.alphaF(), 0.15, 0.01);
    auto *title = test::child(root, "dialogTitle");
    EXPECT_EQ(title->property("text").toString(), qml.translations().text("dialog_logout_title"));
    auto *body = test::child(root, "dialogBody");
    EXPECT_EQ(body->property("text").toString(), "<b>Provider</b> & co");
    EXPECT_EQ(body->property("textFormat").toInt(), int(Qt::PlainText));
    // Centred, within 16 pixels of the sides.
    auto *loader = test::child(root, "dialogLoader");
    EXPECT_NEAR(loader->x() + loader->width() / 2, 400, 1);
    EXPECT_LE(loader->width(), 800 - 32);

    qml.setLocale("fr_FR");
    qml.settle();
    EXPECT_EQ(title->property("text").toString(), qml.translations().text("dialog_logout_title"));
    EXPECT_EQ(title->property("text").toString(), "Se déconnecter");

    clickAt(centreOf(button(0)));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->value_or(QVariant()).toInt(), 7);
    EXPECT_FALSE(presenter.isOpen());
    EXPECT_EQ(root->property("pageTaps").toInt(), 0);
}

TEST_F(Dialogs, BarrierTapClosesOnlyADismissibleDialogWhileEscapeClosesAny) {
    open(ModalRequest::alert(keyText("title_error"), {}, {}, /*barrierDismissible=*/true));
    clickAt({10, 10});
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->has_value());  // dismissed: no result
    EXPECT_EQ(root->property("pageTaps").toInt(), 0);  // the page below never saw the tap

    open(ModalRequest::alert(keyText("title_error"), {}, {}, /*barrierDismissible=*/false));
    clickAt({10, 10});
    EXPECT_FALSE(result);
    EXPECT_TRUE(presenter.isOpen());
    key(Qt::Key_Escape);
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->has_value());

    open(ModalRequest::alert(keyText("title_error"), {}, {}, false));
    key(Qt::Key_Back);
    EXPECT_TRUE(result);
    EXPECT_FALSE(presenter.isOpen());
}

TEST_F(Dialogs, ATapOnTheToastNeverReachesThePageBelow) {
    int retried = 0;
    Toast toast = buildToast(keyText("home_refresh_failed"), 8s);
    toast.actionLabel = keyText("button_retry");
    toast.action = [&] { ++retried; };
    toasts.showToast(toast);
    qml.settle(30);
    clickAt(centreOf(test::child(root, "toastMessage")));
    EXPECT_TRUE(toasts.isShowing());
    clickAt(centreOf(test::child(root, "toastAction")));
    EXPECT_EQ(retried, 1);
    EXPECT_EQ(root->property("pageTaps").toInt(), 0);
    clickAt({10, 10});  // the page itself still takes taps
    EXPECT_EQ(root->property("pageTaps").toInt(), 1);
}

TEST_F(Dialogs, LogoutConfirmationSignsOutOnlyWhenConfirmed) {
    for (const bool confirm : {false, true}) {
        int signOuts = 0;
        std::optional<bool> answer;
        [](Dialogs *self, int *count, std::optional<bool> *out) -> QCoro::Task<void> {
            auto signOut = [count] { ++*count; };
            auto confirming = confirmLogout(&self->presenter, std::move(signOut));
            *out = co_await confirming;
        }(this, &signOuts, &answer);
        qml.settle(30);
        EXPECT_EQ(test::child(root, "dialogBody")->property("text").toString(),
                  qml.translations().text("dialog_logout_description"));
        ASSERT_TRUE(button(1));
        EXPECT_EQ(button(0)->property("label").toString(), qml.translations().text("button_cancel"));
        EXPECT_EQ(button(1)->property("label").toString(), qml.translations().text("dialog_logout_title"));
        clickAt(centreOf(button(confirm ? 1 : 0)));
        qml.settle(20);
        ASSERT_TRUE(answer);
        EXPECT_EQ(*answer, confirm);
        EXPECT_EQ(signOuts, confirm ? 1 : 0);
    }
}

TEST_F(Dialogs, AFailedLinkIsReportedOnlyWhileThePageIsShown) {
    const LinkOpener refuse = [](QString) -> QCoro::Task<bool> { co_return false; };
    const LinkOpener accept = [](QString) -> QCoro::Task<bool> { co_return true; };

    openLinkOrShowError(&presenter, "https://example.org", [] { return true; }, accept);
    qml.settle();
    EXPECT_FALSE(presenter.isOpen());
    openLinkOrShowError(&presenter, "http://example.org", [] { return false; }, refuse);
    qml.settle();
    EXPECT_FALSE(presenter.isOpen());
    openLinkOrShowError(&presenter, "http://example.org", [] { return true; }, refuse);
    qml.settle();
    ASSERT_TRUE(presenter.isOpen());
    EXPECT_EQ(test::child(root, "dialogTitle")->property("text").toString(), qml.translations().text("title_error"));
    EXPECT_EQ(test::child(root, "dialogBody")->property("text").toString(),
              qml.translations().text("error_open_link_failed"));
    EXPECT_EQ(button(0)->property("label").toString(), qml.translations().text("button_ok"));
    presenter.back();

    openLinkOrToast(&toasts, "http://example.org", [] { return false; }, refuse);
    qml.settle();
    EXPECT_FALSE(toasts.isShowing());
    openLinkOrToast(&toasts, "http://example.org", [] { return true; }, refuse);
    qml.settle();
    ASSERT_TRUE(toasts.isShowing());
    EXPECT_EQ(test::child(root, "toastMessage")->property("text").toString(),
              qml.translations().text("error_open_link_failed"));
    EXPECT_TRUE(test::child(root, "toastClose")->isVisible());
    EXPECT_FALSE(test::child(root, "toastAction")->isVisible());
    clock->advance(4s);
    qml.settle();
    EXPECT_FALSE(test::child(root, "toast")->isVisible());
}

}  // namespace
}  // namespace brevlin
