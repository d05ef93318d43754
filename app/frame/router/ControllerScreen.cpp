/*
 * Ties a Qt Quick item to its RoutePage and controller, and turns creation, drawing, covering, app
 * state changes and removal into hook calls. Setup runs once, when the item is complete and a page
 * is set, whichever comes last. After that, m_firstFrameSeen holds back becameVisible until the
 * first frame is taken as done, and m_shownVisible remembers what was last announced so it is not
 * repeated. handleRemoval sets m_removed, after which frame, cover and app state events are
 * ignored.
 */
#include "app/frame/router/ControllerScreen.h"

#include "app/frame/router/RoutePage.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQuickWindow>
#include <QTimer>

Q_LOGGING_CATEGORY(lcScreen, "brevlin.screen")

namespace brevlin {

namespace {
// When a window never draws (not exposed), the first frame is taken as done after this long.
constexpr int kFirstFrameFallbackMs = 250;
}  // namespace

ControllerScreen::ControllerScreen(QQuickItem *parent) : QQuickItem(parent) {}

ControllerScreen::~ControllerScreen() {
    disconnect(m_lifecycle);
    if (m_page) m_page->screenGone();
}

void ControllerScreen::setPage(RoutePage *page) {
    if (m_page == page) return;
    if (m_created) return;  // a screen shows one page for its life
    m_page = page;
    emit pageChanged();
    maybeCreate();
}

ScreenController *ControllerScreen::controller() const { return m_page ? m_page->controller() : nullptr; }

QString ControllerScreen::identityTag() const {
    // Keeps the low 32 bits of the address, padded with zeros: an item at 0x7f12ab34cd gets
    // "0x12ab34cd".
    return QStringLiteral("0x%1").arg(quintptr(this) & 0xffffffffu, 8, 16, QLatin1Char('0'));
}

void ControllerScreen::devLog(const char *hook) const { qCDebug(lcScreen).noquote() << identityTag() + " - " + hook; }

// The signals come from these base hooks, so an override that does not call its base leaves QML
// without that signal.
void ControllerScreen::onStart() { devLog("onStart"); emit started(); }
void ControllerScreen::onResume() { devLog("onResume"); emit resumed(); }
void ControllerScreen::onPause() { devLog("onPause"); emit paused(); }
void ControllerScreen::onStop() { devLog("onStop"); emit stopped(); }
void ControllerScreen::onClose() { devLog("onClose"); emit closed(); }
void ControllerScreen::onBecameVisible() { emit becameVisible(); }
void ControllerScreen::onBecameHidden() { emit becameHidden(); }

QCoro::Task<bool> ControllerScreen::onBackRequest() {
    devLog("onBackRequest");
    co_return m_backAllowed;
}

void ControllerScreen::componentComplete() {
    QQuickItem::componentComplete();
    m_completed = true;
    maybeCreate();
}

void ControllerScreen::maybeCreate() {
    if (!m_completed || m_created || !m_page || m_page->isRemoved()) return;
    m_page->attachScreen(this);
    m_created = true;
    ScreenController *c = controller();
    if (c) {
        c->setContext(this);
        c->setActive(true);
        c->setVisible(true);
    }
    onStart();
    if (c) c->onStart();
    m_lifecycle = connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, this, &ControllerScreen::onLifecycle);

    QPointer self(this);
    auto once = std::make_shared<bool>(false);
    // Both the frame signal and the fallback timer may call this; the shared flag lets the first
    // one through and makes the other do nothing.
    auto fire = [self, once] {
        if (*once || !self) return;
        *once = true;
        self->afterFirstFrame();
    };
    QTimer::singleShot(0, this, [this, fire] {
        if (window() && window()->isExposed()) {
            connect(window(), &QQuickWindow::frameSwapped, this, fire, Qt::SingleShotConnection);
            // A scene with no changes draws no frame, so one is requested; without it frameSwapped
            // might not come before the fallback.
            window()->update();
        }
        QTimer::singleShot(kFirstFrameFallbackMs, this, fire);
    });
}

void ControllerScreen::afterFirstFrame() {
    if (m_removed) return;
    m_firstFrameSeen = true;
    if (auto *c = controller()) c->onReady();
    // A page covered by now still gets onReady, but becameVisible waits until setCovered(false).
    if (m_page && !m_page->isCovered()) showVisible(true);
}

void ControllerScreen::showVisible(bool visible) {
    if (visible == m_shownVisible) return;
    m_shownVisible = visible;
    if (visible) onBecameVisible();
    else onBecameHidden();
    if (auto *c = controller()) c->setVisible(visible);
}

void ControllerScreen::setCovered(bool covered) {
    if (!m_created || m_removed) return;
    if (covered) {
        // A page covered before its first frame was never seen, but its flag says visible.
        if (!m_shownVisible) {
            if (auto *c = controller()) c->setVisible(false);
        }
        showVisible(false);
    } else if (m_firstFrameSeen) {
        showVisible(true);
    }
}

void ControllerScreen::onLifecycle(AppLifecycleState state) {
    if (m_removed) return;
    ScreenController *c = controller();
    switch (state) {
    case AppLifecycleState::resumed:
        if (c) {
            c->setActive(true);
            // Only the page on top is the one the user sees again.
            c->setVisible(!(m_page && m_page->isCovered()));
        }
        onResume();
        if (c) c->onResume();
        break;
    case AppLifecycleState::inactive:
        if (c) c->setActive(false);
        break;
    case AppLifecycleState::hidden:
        break;
    case AppLifecycleState::paused:
        // The hook runs while the controller still counts as active. The visibility flags stay as
        // they are.
        onPause();
        if (c) c->setActive(false);
        break;
    case AppLifecycleState::detached:
        onClose();
        if (c) c->onClose();
        break;
    }
}

void ControllerScreen::handleRemoval() {
    if (!m_created || m_removed) return;
    // Set before the hooks run, so a removal or cover call made from one of them returns at once.
    m_removed = true;
    disconnect(m_lifecycle);
    if (auto *c = controller()) c->onDispose();
    onStop();
    if (m_shownVisible) {
        m_shownVisible = false;
        onBecameHidden();
    }
    if (auto *c = controller()) c->setVisible(false);
}

QCoro::Task<bool> ControllerScreen::backRequestGuard() {
    ScreenController *c = controller();
    if (!c || !c->isActive()) co_return false;
    QPointer self(this);
    const bool allow = co_await onBackRequest();
    // The item may be destroyed while the hook is awaited; the answer is then a refusal.
    co_return self && allow;
}

bool isTextEntryFocused() {
    QObject *focus = QGuiApplication::focusObject();
    // Matching by class name avoids Qt's private headers and also covers derived types such as the
    // TextField and TextArea controls.
    return focus && (focus->inherits("QQuickTextInput") || focus->inherits("QQuickTextEdit"));
}

}  // namespace brevlin
