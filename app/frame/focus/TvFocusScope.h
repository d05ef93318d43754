#pragma once
// The QML side of remote-control focus navigation.
//
// TvFocusScope wraps a screen: it owns the screen's TvFocusController and watches the window's
// key events while it is enabled. Arrow keys move, Enter and Select activate; a held arrow
// moves at most once every 70 ms. Enabled = the scope names no route, or its route is the top
// route: the page sets `route`; `topRoute` follows the scope route observer
// (TvFocusRouteObserver), and a later write to it holds until the observer reports again.
//
// TvFocusItem is one focus node: it registers with the nearest scope above it after the frame
// it was built in, follows its scope's state in `focused`, and scrolls itself into the middle
// of its Flickable when it gains the focus.

#include "app/core/Clock.h"
#include "app/frame/focus/TvFocusController.h"

#include <QJSValue>
#include <QPointer>
#include <QQuickItem>
#include <memory>

class QPropertyAnimation;

namespace brevlin {

class TvFocusScopeItem : public QQuickItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(TvFocusScope)
    Q_PROPERTY(QString route READ route WRITE setRoute NOTIFY routeChanged)
    Q_PROPERTY(QString topRoute READ topRoute WRITE setTopRoute NOTIFY routeChanged)
    Q_PROPERTY(bool routeOnTop READ routeOnTop NOTIFY routeChanged)

public:
    static constexpr int kRepeatIntervalMs = 70;

    explicit TvFocusScopeItem(QQuickItem *parent = nullptr);
    ~TvFocusScopeItem() override;

    TvFocusController &controller() { return m_controller; }
    void setClock(std::shared_ptr<Clock> clock) { m_clock = std::move(clock); }

    QString route() const { return m_route; }
    QString topRoute() const { return m_topRoute; }
    void setRoute(const QString &route);
    void setTopRoute(const QString &route);
    bool routeOnTop() const { return m_route.isEmpty() || m_route == m_topRoute; }

    // Sends focus(id) to the controller: used to focus an item from outside.
    Q_INVOKABLE void requestFocus(const QString &id) { m_controller.focus(id); }
    Q_INVOKABLE QString focusedId() const { return m_controller.state().focusedId.value_or(QString()); }

    // The scope nearest above `item`, or nullptr.
    static TvFocusScopeItem *scopeOf(QQuickItem *item);

signals:
    void routeChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    bool handleKey(QKeyEvent *event);
    void routeMaybeChanged();

    TvFocusController m_controller;
    std::shared_ptr<Clock> m_clock = systemClock();
    QPointer<QQuickWindow> m_window;
    QString m_route;
    QString m_topRoute;
    std::optional<int64_t> m_lastRepeatMicros;
};

class TvFocusItem : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString focusId READ focusId WRITE setFocusId NOTIFY nodeChanged)
    Q_PROPERTY(QString leftId MEMBER m_leftId NOTIFY nodeChanged)
    Q_PROPERTY(QString rightId MEMBER m_rightId NOTIFY nodeChanged)
    Q_PROPERTY(QString upId MEMBER m_upId NOTIFY nodeChanged)
    Q_PROPERTY(QString downId MEMBER m_downId NOTIFY nodeChanged)
    Q_PROPERTY(QJSValue leftResolver READ leftResolver WRITE setLeftResolver NOTIFY nodeChanged)
    Q_PROPERTY(QJSValue rightResolver READ rightResolver WRITE setRightResolver NOTIFY nodeChanged)
    Q_PROPERTY(QJSValue upResolver READ upResolver WRITE setUpResolver NOTIFY nodeChanged)
    Q_PROPERTY(QJSValue downResolver READ downResolver WRITE setDownResolver NOTIFY nodeChanged)
    Q_PROPERTY(bool autofocus MEMBER m_autofocus NOTIFY nodeChanged)
    Q_PROPERTY(bool focused READ focused NOTIFY focusedChanged)

public:
    static constexpr int kScrollMs = 160;

    explicit TvFocusItem(QQuickItem *parent = nullptr);
    ~TvFocusItem() override;

    QString focusId() const { return m_focusId; }
    void setFocusId(const QString &id);
    bool focused() const { return m_focused; }
    QJSValue leftResolver() const { return m_leftResolver; }
    void setLeftResolver(const QJSValue &f) { m_leftResolver = f; emit nodeChanged(); }
    QJSValue rightResolver() const { return m_rightResolver; }
    void setRightResolver(const QJSValue &f) { m_rightResolver = f; emit nodeChanged(); }
    QJSValue upResolver() const { return m_upResolver; }
    void setUpResolver(const QJSValue &f) { m_upResolver = f; emit nodeChanged(); }
    QJSValue downResolver() const { return m_downResolver; }
    void setDownResolver(const QJSValue &f) { m_downResolver = f; emit nodeChanged(); }

signals:
    void nodeChanged();
    void focusedChanged();
    void focusReceived();  // the node's onFocus
    void activated();      // the node's onActivate

protected:
    void componentComplete() override;

private:
    TvFocusNode node() const;
    void registerLater();
    void syncFocused();
    void scrollIntoView();

    QPointer<TvFocusScopeItem> m_scope;
    QString m_focusId, m_registeredId;
    QString m_leftId, m_rightId, m_upId, m_downId;
    QJSValue m_leftResolver, m_rightResolver, m_upResolver, m_downResolver;
    bool m_autofocus = false;
    bool m_focused = false;
    bool m_complete = false;
    QPointer<QPropertyAnimation> m_scrollX, m_scrollY;
};

}  // namespace brevlin
