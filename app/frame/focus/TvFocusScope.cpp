/*
 * Connects QML items to the focus controller. A scope item filters its window's key presses, turns
 * them into moves and activations, and enables its controller according to the top route. Each
 * focus item finds the scope above it, registers a node built from its properties, and mirrors the
 * controller's state in its own focused flag, scrolling into view when it gains the focus. Calls
 * run from item to controller for registration and come back as stateChanged and the node
 * callbacks.
 */
#include "app/frame/focus/TvFocusScope.h"

#include "app/frame/focus/TvFocusRouteObserver.h"

#include <QEasingCurve>
#include <QKeyEvent>
#include <QPropertyAnimation>
#include <QQuickWindow>

namespace brevlin {

// ---- TvFocusScopeItem ------------------------------------------------------------------------

TvFocusScopeItem::TvFocusScopeItem(QQuickItem *parent) : QQuickItem(parent) {
    TvFocusRouteObserver &routes = TvFocusRouteObserver::instance();
    // The signal reports only later changes, so the current top route has to be read here; a scope
    // created after its page was pushed would otherwise miss it.
    m_topRoute = routes.topRoute();
    connect(&routes, &TvFocusRouteObserver::topRouteChanged, this, &TvFocusScopeItem::setTopRoute);
}

TvFocusScopeItem::~TvFocusScopeItem() {
    if (m_window) m_window->removeEventFilter(this);
}

TvFocusScopeItem *TvFocusScopeItem::scopeOf(QQuickItem *item) {
    for (QQuickItem *p = item ? item->parentItem() : nullptr; p; p = p->parentItem())
        if (auto *scope = qobject_cast<TvFocusScopeItem *>(p)) return scope;
    return nullptr;
}

void TvFocusScopeItem::setRoute(const QString &route) {
    if (route == m_route) return;
    m_route = route;
    routeMaybeChanged();
}

void TvFocusScopeItem::setTopRoute(const QString &route) {
    if (route == m_topRoute) return;
    m_topRoute = route;
    routeMaybeChanged();
}

void TvFocusScopeItem::routeMaybeChanged() {
    // Either route can change the outcome, so both setters end here. A change of the flag emits
    // stateChanged, on which the focus items drop or regain their focused look.
    m_controller.setEnabled(routeOnTop());
    emit routeChanged();
}

void TvFocusScopeItem::itemChange(ItemChange change, const ItemChangeData &value) {
    if (change == ItemSceneChange) {
        // The filter moves with the item from the old window to the new one; the window is null
        // when the item leaves the scene.
        if (m_window) m_window->removeEventFilter(this);
        m_window = value.window;
        if (m_window) m_window->installEventFilter(this);
    }
    QQuickItem::itemChange(change, value);
}

bool TvFocusScopeItem::eventFilter(QObject *watched, QEvent *event) {
    // Listening on the window lets the scope see keys without holding Qt's active focus. A true
    // result consumes the key; false lets it travel on.
    if (watched == m_window && event->type() == QEvent::KeyPress && isVisible())
        return handleKey(static_cast<QKeyEvent *>(event));
    return QQuickItem::eventFilter(watched, event);
}

bool TvFocusScopeItem::handleKey(QKeyEvent *event) {
    std::optional<TvFocusDirection> direction;
    switch (event->key()) {
    case Qt::Key_Left: direction = TvFocusDirection::left; break;
    case Qt::Key_Right: direction = TvFocusDirection::right; break;
    case Qt::Key_Up: direction = TvFocusDirection::up; break;
    case Qt::Key_Down: direction = TvFocusDirection::down; break;
    default: break;
    }
    // A held key arrives as repeats. Only arrows repeat, so holding Enter activates an item once.
    // Swallowed repeats leave m_lastRepeatMicros alone, so the interval counts from the last
    // accepted one: were it 100 ms, repeats 40 and 80 ms after that would be dropped and one at
    // 120 ms would move the focus.
    if (event->isAutoRepeat()) {
        if (!direction || !routeOnTop()) return false;
        const int64_t now = m_clock->monotonicMicros();
        if (m_lastRepeatMicros && now - *m_lastRepeatMicros < kRepeatIntervalMs * 1000) return true;  // swallowed
        m_lastRepeatMicros = now;
        m_controller.move(*direction);
        return true;
    }
    // A disabled scope lets the key pass, so another scope on the same window can handle it.
    if (!m_controller.state().enabled) return false;
    if (direction) {
        m_controller.move(*direction);
        // Consumed even when there is no neighbour to move to.
        return true;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Select) {
        m_controller.activate();
        return true;
    }
    return false;
}

// ---- TvFocusItem -----------------------------------------------------------------------------

namespace {
std::optional<QString> idOrNone(const QString &id) { return id.isEmpty() ? std::nullopt : std::optional(id); }

TvFocusNode::Resolver resolverOf(const QJSValue &function) {
    // An empty resolver makes the node use its fixed id for that direction.
    if (!function.isCallable()) return {};
    return [function]() mutable -> std::optional<QString> {
        const QJSValue answer = function.call();
        // Null, undefined, an error or an empty string counts as no answer, so the fixed id
        // applies.
        if (answer.isNull() || answer.isUndefined() || answer.isError()) return std::nullopt;
        return idOrNone(answer.toString());
    };
}
}  // namespace

TvFocusItem::TvFocusItem(QQuickItem *parent) : QQuickItem(parent) {
    connect(this, &TvFocusItem::nodeChanged, this, [this] {
        // Updates go through only while the registered id is the current one. During a change of
        // id the new node is not registered yet, and the queued registration reads the latest
        // properties itself.
        if (m_scope && !m_registeredId.isEmpty() && m_registeredId == m_focusId) m_scope->controller().updateNode(node());
    });
}

TvFocusItem::~TvFocusItem() {
    if (m_scope && !m_registeredId.isEmpty()) m_scope->controller().unregisterNode(m_registeredId);
}

void TvFocusItem::setFocusId(const QString &id) {
    if (id == m_focusId) return;
    m_focusId = id;
    if (m_scope && !m_registeredId.isEmpty()) {
        // The exchange empties m_registeredId before the controller runs any callback, and the
        // queued registration needs it empty to go ahead. If the item held the focus, the focus
        // passes to another node here.
        m_scope->controller().unregisterNode(std::exchange(m_registeredId, QString()));
        registerLater();
    }
    emit nodeChanged();
    syncFocused();
}

void TvFocusItem::componentComplete() {
    QQuickItem::componentComplete();
    m_complete = true;
    m_scope = TvFocusScopeItem::scopeOf(this);
    // An item outside a scope is neither connected nor registered.
    if (!m_scope) return;
    connect(&m_scope->controller(), &TvFocusController::stateChanged, this, &TvFocusItem::syncFocused);
    registerLater();
}

// Registration waits for the end of the current frame's work, so items built together register
// in build order and a node's callbacks never run while QML is still creating it.
void TvFocusItem::registerLater() {
    // With this item as the context, Qt drops the queued call if the item is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Checked when the call runs, not when it is queued: if two calls are waiting, the
            // first registers and the second finds the id set and returns. The id is stored before
            // registerNode, which may focus the node and run its callback at once.
            if (!m_scope || m_focusId.isEmpty() || !m_registeredId.isEmpty()) return;
            m_registeredId = m_focusId;
            m_scope->controller().registerNode(node());
        },
        Qt::QueuedConnection);
}

TvFocusNode TvFocusItem::node() const {
    TvFocusNode n;
    n.id = m_focusId;
    n.leftId = idOrNone(m_leftId);
    n.rightId = idOrNone(m_rightId);
    n.upId = idOrNone(m_upId);
    n.downId = idOrNone(m_downId);
    n.leftResolver = resolverOf(m_leftResolver);
    n.rightResolver = resolverOf(m_rightResolver);
    n.upResolver = resolverOf(m_upResolver);
    n.downResolver = resolverOf(m_downResolver);
    n.autofocus = m_autofocus;
    // The controller stores and copies these callbacks, so they hold a guarded pointer and do
    // nothing once the item is gone.
    QPointer<TvFocusItem> self(const_cast<TvFocusItem *>(this));
    n.onFocus = [self] { if (self) emit self->focusReceived(); };
    n.onActivate = [self] { if (self) emit self->activated(); };
    return n;
}

void TvFocusItem::syncFocused() {
    // The enabled flag takes part, so an item on a covered screen loses its focused look although
    // the controller still remembers its id.
    const bool focused = m_scope && m_scope->controller().state().enabled &&
                         m_scope->controller().state().focusedId == m_focusId && !m_focusId.isEmpty();
    if (focused == m_focused) return;
    m_focused = focused;
    emit focusedChanged();
    if (focused) scrollIntoView();
}

void TvFocusItem::scrollIntoView() {
    // The nearest Flickable above is found by class name, which also matches derived views such as
    // ListView; its properties are then read by name.
    QQuickItem *flickable = parentItem();
    while (flickable && !flickable->inherits("QQuickFlickable")) flickable = flickable->parentItem();
    if (!flickable) return;
    auto *content = flickable->property("contentItem").value<QQuickItem *>();
    if (!content) return;
    // Content coordinates do not depend on the current scroll position, so the target holds even
    // during a running animation.
    const QPointF centre = mapToItem(content, QPointF(width() / 2, height() / 2));
    const auto animate = [&](QPointer<QPropertyAnimation> &animation, const char *property, double target) {
        // The new animation has no start value and so sets out from the current position; stopping
        // the old one first keeps two from driving the same property.
        if (animation) animation->stop();
        animation = new QPropertyAnimation(flickable, property, this);
        animation->setDuration(kScrollMs);
        QEasingCurve curve(QEasingCurve::BezierSpline);
        curve.addCubicBezierSegment(QPointF(0.215, 0.61), QPointF(0.355, 1.0), QPointF(1, 1));
        animation->setEasingCurve(curve);
        animation->setEndValue(target);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    };
    const auto clampTo = [](double v, double lo, double hi) { return std::max(lo, std::min(v, std::max(lo, hi))); };
    const double contentH = flickable->property("contentHeight").toDouble();
    const double contentW = flickable->property("contentWidth").toDouble();
    // Centres the item as far as the content allows. With a view 600 high and content 2000 high, a
    // centre at 1900 asks for 1600 and is limited to 1400; a centre at 100 asks for -200 and gets
    // 0. Content that fits is not scrolled.
    if (contentH > flickable->height())
        animate(m_scrollY, "contentY", clampTo(centre.y() - flickable->height() / 2, 0, contentH - flickable->height()));
    if (contentW > flickable->width())
        animate(m_scrollX, "contentX", clampTo(centre.x() - flickable->width() / 2, 0, contentW - flickable->width()));
}

}  // namespace brevlin
