#pragma once
// The named-route navigator. The router owns the page stack; a QML StackView (AppNavigator.qml)
// shows it and follows its signals. Every screen reaches every other by route name:
//   pushNamed   push a route (completes when that page is popped again)
//   replaceAll  replace the whole stack with a route (completes once replaced)
//   replace     replace the top route
// After every pop, pushNamed and replaceAll without force are dropped for a short lock:
// min(enter duration of the popped route + 50 ms, time since the last push + 50 ms), so a push
// cannot race the pop's transition. Failures (unknown route) are logged and leave the stack as
// it was; a route whose builder fails (a missing argument record) is pushed as an empty page.
// Screens bind per route through bindScreen; a route without a bound screen shows a placeholder.
// UI thread only.

#include "app/core/AppLogger.h"
#include "app/core/Async.h"
#include "app/core/Clock.h"
#include "app/frame/router/RouteDefinition.h"
#include "app/frame/router/RoutePage.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <map>
#include <memory>
#include <vector>

namespace brevlin {

class BackendAccess;

// The route-change counter: grows by one per frame in which page routes were pushed, popped,
// removed or replaced (dialogs do not count).
class RouteChangeCounter : public QObject, public NavigatorObserver {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the router")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    int count() const { return m_count; }
    void didPush(const RouteInfo &route, const std::optional<RouteInfo> &) override { bump(route); }
    void didPop(const RouteInfo &route, const std::optional<RouteInfo> &) override { bump(route); }
    void didRemove(const RouteInfo &route, const std::optional<RouteInfo> &) override { bump(route); }
    void didReplace(const RouteInfo &route, const std::optional<RouteInfo> &) override { bump(route); }
signals:
    void countChanged();

private:
    void bump(const RouteInfo &route);
    int m_count = 0;
    bool m_pending = false;
};

class AppRouter : public QObject, public std::enable_shared_from_this<AppRouter> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("From the service registry")
    Q_PROPERTY(QString currentRoute READ currentRouteText NOTIFY stackChanged)
    Q_PROPERTY(int depth READ depth NOTIFY stackChanged)
    Q_PROPERTY(brevlin::RouteChangeCounter *routeChanges READ routeChanges CONSTANT)
    Q_PROPERTY(int transitionDuration READ transitionDuration NOTIFY stackChanged)
public:
    struct ScreenBinding {
        QUrl component;
        std::function<std::shared_ptr<ScreenController>()> controller;
    };

    // Made through std::make_shared (controllers hold the router).
    explicit AppRouter(std::shared_ptr<const AppLogger> logger, std::shared_ptr<Clock> clock = systemClock());
    ~AppRouter() override;

    // Fills the route table (once, at start-up).
    void buildRouteTable();
    // The screen and controller of a route; replaces the placeholder page of that route.
    void bindScreen(const QString &route, ScreenBinding binding);
    bool hasScreen(const QString &route) const { return m_bindings.count(route) > 0; }
    // Returns the user to "login" when the backend reports a sign-out (not from "login",
    // "signup" or "app-gate").
    void listenForSignOut(BackendAccess &backend);

    QCoro::Task<void> pushNamed(QString name, std::any arguments = {}, bool force = false);
    QCoro::Task<void> replaceAll(QString name, bool force = false);
    QCoro::Task<void> replace(QString name, std::any arguments = {});
    Q_INVOKABLE void push(const QString &name) { pushNamed(name); }
    // Pops the top page when there is one below it.
    Q_INVOKABLE bool popIfPossible(const QVariant &result = {});
    Q_INVOKABLE void popWithTrue() { popIfPossible(true); }
    // The user asks to go back: the top page's guard decides, then it is popped when possible.
    Q_INVOKABLE void requestBack();

    // The navigator is the view that shows the stack; none before it exists.
    // Attaching shows the current top page in the new view.
    Q_INVOKABLE void attachNavigator(QObject *view);
    Q_INVOKABLE void detachNavigator(QObject *view) {
        if (m_navigator == view) m_navigator = nullptr;
    }
    bool hasNavigator() const { return bool(m_navigator); }

    std::optional<QString> currentRouteName() const;
    int depth() const { return int(m_stack.size()); }
    const std::vector<QPointer<RoutePage>> &stack() const { return m_stack; }
    bool isReady() const { return m_ready; }
    // The fade duration of the last change (enter of a pushed route, exit of a popped one).
    int transitionDuration() const { return m_transitionMs; }
    const std::map<QString, RouteDefinition> &routes() const { return m_routes; }
    RouteChangeCounter *routeChanges() { return &m_routeChanges; }

    // Observers are told about page routes in the order they were added; not owned.
    void addObserver(NavigatorObserver *observer) { m_observers.push_back(observer); }
    void removeObserver(NavigatorObserver *observer);

signals:
    void pagePushed(brevlin::RoutePage *page);
    void topReplaced(brevlin::RoutePage *page);
    void stackReplaced(brevlin::RoutePage *page);
    void pagePopped();
    void stackChanged();

private:
    QString currentRouteText() const { return currentRouteName().value_or(QString()); }
    // Route generation: the page for a name, or none for an unknown route (error set).
    RoutePage *generate(const QString &name, const std::any &arguments, QString *error);
    void startStopwatch();
    void lockAfterPop(const RoutePage &page);
    RoutePage *top() const { return m_stack.empty() ? nullptr : m_stack.back().data(); }
    template <typename Fn>
    void notify(Fn fn) {
        auto observers = m_observers;
        for (auto *o : observers) fn(*o);
    }

    std::shared_ptr<const AppLogger> m_logger;
    std::shared_ptr<Clock> m_clock;
    std::map<QString, RouteDefinition> m_routes;
    std::map<QString, ScreenBinding> m_bindings;
    std::vector<QPointer<RoutePage>> m_stack;
    std::vector<NavigatorObserver *> m_observers;
    RouteChangeCounter m_routeChanges;
    QPointer<QObject> m_navigator;
    Subscription m_signOut;
    std::unique_ptr<TimerHandle> m_readyTimer;
    std::optional<int64_t> m_stopwatchStart;
    int64_t m_stopwatchElapsedMs = 0;
    bool m_ready = true;
    int m_transitionMs = 200;
};

// "/search" → "search"; a lone "/" is kept.
QString stripLeadingSlash(const QString &name);

}  // namespace brevlin
