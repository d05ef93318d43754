/*
 * Builds pages from a table of named routes and keeps them on a stack, which the view follows
 * through signals. buildRouteTable must run before the first navigation, since generate looks up
 * the builder there; bindScreen may come before or after it, because a builder looks for its
 * screen when it runs. A change updates m_stack and m_transitionMs first, then emits the signals,
 * then tells the observers, so listeners read the new state. A pop also clears m_ready for a short
 * time, during which unforced pushNamed and replaceAll calls return without effect.
 */
#include "app/frame/router/AppRouter.h"

#include "app/core/CrashReporter.h"
#include "app/core/FlavorConfig.h"
#include "app/core/seams/BackendAccess.h"
#include "app/frame/router/RouteNames.h"
#include "app/frame/router/RouteParams.h"

#include <QTimer>
#include <algorithm>

namespace brevlin {

namespace {

const QString kRouterTag = QStringLiteral("AppRouter");
const QUrl kPlaceholderPage(QStringLiteral("qrc:/qt/qml/Brevlin/Frame/router/qml/PlaceholderPage.qml"));

using ArgumentCheck = std::function<void(const std::any &)>;

// Accepts whatever it is given, so a route with this check opens with or without a record.
void noRecord(const std::any &) {}

template <typename Params>
ArgumentCheck requireRecord(const char *typeName, const QString &route) {
    const QString type = QString::fromLatin1(typeName);
    // Both strings are captured by value because the check lives on in the route table. An empty
    // std::any reports the type void, so a missing record is tested first to get its own error.
    // The type must then match exactly: a class derived from Params is refused.
    return [type, route](const std::any &arguments) {
        if (!arguments.has_value())
            throw RouteArgumentError(QStringLiteral("%1 required for %2 route").arg(type, route).toStdString());
        if (arguments.type() != typeid(Params))
            throw RouteArgumentTypeError(QStringLiteral("%1 expected for %2 route").arg(type, route).toStdString());
    };
}

struct RouteRow {
    QString name;
    ArgumentCheck check;
    bool readsFlavor;  // builders with a variant (and "player", "search") read the flavour
    // Serves as both enter and exit duration; only the player row overrides it, with 340 ms.
    std::chrono::milliseconds duration{200};
};

// The route table in the order it is built.
std::vector<RouteRow> routeRows() {
    using namespace routes;
    return {
        {login, noRecord, true},
        {signup, noRecord, true},
        {forgotPassword, noRecord, true},
        {accountManagement, noRecord, true},
        {addAccount, noRecord, false},
        {home, noRecord, true},
        {contentDetail, requireRecord<ContentDetailParams>("ContentDetailParams", contentDetail), true},
        {search, requireRecord<SearchPageParams>("SearchPageParams", search), true},
        {favorites, requireRecord<FavoritesPageParams>("FavoritesPageParams", favorites), false},
        {tvSettings, noRecord, false},  // an optional record of the settings page's own
        {tvLanguage, noRecord, false},
        {categoryVisibility, noRecord, true},
        {changePassword, noRecord, false},
        {deleteAccount, noRecord, false},
        {support, noRecord, false},
        {supportThread, requireRecord<SupportThreadParams>("SupportThreadParams", supportThread), false},
        {supportTicketCreate, noRecord, false},
        {approveTvLogin, noRecord, false},
        {deviceLimit, noRecord, true},
        {appGate, noRecord, true},
        {player, requireRecord<PlayerPageParams>("PlayerPageParams", player), true, std::chrono::milliseconds(340)},
    };
}

RouteInfo infoOf(const RoutePage &page) { return RouteInfo{page.name(), true}; }

}  // namespace

QString stripLeadingSlash(const QString &name) {
    if (name.size() >= 2 && name.startsWith(QLatin1Char('/'))) return name.mid(1);
    return name;
}

void RouteChangeCounter::bump(const RouteInfo &route) {
    if (!route.isPage || m_pending) return;
    m_pending = true;
    // Several changes in one frame count once: the bump waits for the event loop's next turn.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the signal, so a route change made by a listener of countChanged queues a
        // new bump instead of being lost.
        m_pending = false;
        ++m_count;
        emit countChanged();
    });
}

AppRouter::AppRouter(std::shared_ptr<const AppLogger> logger, std::shared_ptr<Clock> clock)
    : m_logger(std::move(logger)), m_clock(std::move(clock)) {}

AppRouter::~AppRouter() {
    for (auto &p : m_stack)
        if (p) p->deleteLater();
}

void AppRouter::buildRouteTable() {
    for (RouteRow &row : routeRows()) {
        RouteDefinition def;
        def.name = row.name;
        def.enterDuration = row.duration;
        def.exitDuration = row.duration;
        def.builder = [this, name = row.name, check = row.check, readsFlavor = row.readsFlavor](const std::any &arguments) {
            if (readsFlavor) (void)FlavorConfig::instance();
            check(arguments);
            // The binding is looked up on each build, so a screen bound later shows from the next
            // page on, while pages already built keep the placeholder. shared_from_this throws
            // unless a std::shared_ptr owns the router.
            auto it = m_bindings.find(name);
            if (it == m_bindings.end())
                return RouteBuild{kPlaceholderPage, std::make_shared<ScreenController>(m_logger, shared_from_this())};
            return RouteBuild{it->second.component, it->second.controller()};
        };
        m_routes.insert_or_assign(row.name, std::move(def));
    }
}

void AppRouter::attachNavigator(QObject *view) {
    m_navigator = view;
    // Pages may have been pushed before this view was listening, so it is handed the current top
    // page here. With an empty stack there is nothing to show and no signal.
    if (RoutePage *page = top()) emit stackReplaced(page);
}

void AppRouter::bindScreen(const QString &route, ScreenBinding binding) { m_bindings.insert_or_assign(route, std::move(binding)); }

void AppRouter::listenForSignOut(BackendAccess &backend) {
    QPointer self(this);
    m_signOut = backend.onAuthChange([self](AuthChange change) {
        if (!self || change != AuthChange::signedOut || !self->hasNavigator()) return;
        // An empty stack gives an empty name, which matches none of the exceptions below, so the
        // user is still taken to "login".
        const QString current = self->currentRouteName().value_or(QString());
        if (current == routes::login || current == routes::signup || current == routes::appGate) return;
        // A password reset and an account deletion sign out as part of their own flow, then
        // confirm it and go on to "login" themselves; replacing their page first loses that.
        if (current == routes::forgotPassword || current == routes::deleteAccount) return;
        // Forced, because a sign-out that arrives during the lock after a pop would otherwise be
        // dropped.
        self->replaceAll(routes::login, true);
    });
}

// There are two kinds of failure. An empty or unknown name returns null and sets error, and the
// callers then leave the stack alone. A builder that throws still yields a page, which carries the
// error text but has no component and no controller. error is written only when the result is
// null.
RoutePage *AppRouter::generate(const QString &rawName, const std::any &arguments, QString *error) {
    if (rawName.isEmpty()) {
        *error = QStringLiteral("A route without a name cannot be generated");
        return nullptr;
    }
    const QString name = stripLeadingSlash(rawName);
    auto it = m_routes.find(name);
    if (it == m_routes.end()) {
        *error = QStringLiteral("Could not find a route named \"%1\"").arg(name);
        return nullptr;
    }
    const RouteDefinition &def = it->second;
    RouteBuild build;
    QString buildError;
    try {
        build = def.builder(arguments);
    } catch (const std::exception &e) {
        buildError = QString::fromUtf8(e.what());
    } catch (...) {
        buildError = QStringLiteral("Unknown error");
    }
    if (!buildError.isEmpty()) {
        // Logged and recorded as a framework error, like a QML component that fails to build; the
        // page stays, without content.
        m_logger->logError(buildError, QStringLiteral("FrameworkError"));
        crashReporter()->recordError(buildError, {}, QStringLiteral("framework"));
        build = RouteBuild{};
    }
    // The controller has its record before the page is made, so it can rely on it when the screen
    // starts. After a failed build there is no controller.
    if (build.controller) build.controller->setParams(arguments);
    return new RoutePage(name, build.component, std::move(build.controller), buildError, def.enterDuration,
                         def.exitDuration, this);
}

void AppRouter::startStopwatch() {
    m_stopwatchStart = m_clock->monotonicMicros();
    m_stopwatchElapsedMs = 0;
}

// Example with an enter duration of 200 ms: popped 80 ms after the push, the lock is min(250, 130)
// = 130 ms; popped after 5 seconds, it is min(250, 5050) = 250 ms.
void AppRouter::lockAfterPop(const RoutePage &page) {
    m_ready = false;
    // A second pop in a row finds the stopwatch already cleared and uses the elapsed time measured
    // by the first one.
    if (m_stopwatchStart) {
        m_stopwatchElapsedMs = (m_clock->monotonicMicros() - *m_stopwatchStart) / 1000;
        m_stopwatchStart.reset();
    }
    const auto lock = std::min<int64_t>(page.enterDuration().count() + 50, m_stopwatchElapsedMs + 50);
    QPointer self(this);
    m_readyTimer = m_clock->schedule(std::chrono::milliseconds(lock), false, [self] {
        if (self) self->m_ready = true;
    });
}

// The parameters are taken by value because the coroutine stays suspended until the page is
// popped, when the caller's own objects may be long gone.
QCoro::Task<void> AppRouter::pushNamed(QString name, std::any arguments, bool force) {
    if (!force && !m_ready) co_return;
    startStopwatch();
    name = stripLeadingSlash(name);
    QString error;
    RoutePage *page = generate(name, arguments, &error);
    if (!page) {
        m_logger->logError(QStringLiteral("Navigating to ") + name + QStringLiteral(" failed.\n") + error, kRouterTag);
        co_return;
    }
    std::optional<RouteInfo> previous;
    if (RoutePage *below = top()) {
        previous = infoOf(*below);
        below->setCovered(true);
    }
    m_stack.emplace_back(page);
    m_transitionMs = page->enterDurationMs();
    // The route info and the completion are copied before the first signal, so the steps after it
    // do not depend on the page object still being there.
    const RouteInfo info = infoOf(*page);
    const Completion popped = page->popped();
    emit pagePushed(page);
    emit stackChanged();
    notify([&](NavigatorObserver &o) { o.didPush(info, previous); });
    co_await popped;
}

QCoro::Task<void> AppRouter::replaceAll(QString name, bool force) {
    if (!force && !m_ready) co_return;
    startStopwatch();
    name = stripLeadingSlash(name);
    QString error;
    // No record is passed, so a route that requires one, such as "player", becomes an empty page
    // with an error text here.
    RoutePage *page = generate(name, {}, &error);
    if (!page) {
        m_logger->logError(QStringLiteral("Navigating to ") + name + QStringLiteral(" as root failed.\n") + error, kRouterTag);
        co_return;
    }
    std::optional<RouteInfo> previous;
    if (RoutePage *old = top()) previous = infoOf(*old);
    // The new page is on the stack before the old ones are removed, so code that runs on their
    // removal already finds it as the top. The old pages go from the top down.
    auto old = std::exchange(m_stack, {});
    m_stack.emplace_back(page);
    m_transitionMs = page->enterDurationMs();
    for (auto it = old.rbegin(); it != old.rend(); ++it)
        if (*it) (*it)->remove({});
    emit stackReplaced(page);
    emit stackChanged();
    const RouteInfo info = infoOf(*page);
    notify([&](NavigatorObserver &o) { o.didReplace(info, previous); });
}

// Works during the lock after a pop too, as it does not look at m_ready, and it leaves the
// stopwatch alone. The page below stays covered throughout, so its state is not touched. On an
// empty stack the new page simply becomes the first one.
QCoro::Task<void> AppRouter::replace(QString name, std::any arguments) {
    name = stripLeadingSlash(name);
    QString error;
    RoutePage *page = generate(name, arguments, &error);
    if (!page) {
        m_logger->logError(QStringLiteral("Replacing with ") + name + QStringLiteral(" failed.\n") + error, kRouterTag);
        co_return;
    }
    std::optional<RouteInfo> previous;
    QPointer<RoutePage> old;
    if (!m_stack.empty()) {
        old = m_stack.back();
        m_stack.pop_back();
        if (old) previous = infoOf(*old);
    }
    m_stack.emplace_back(page);
    m_transitionMs = page->enterDurationMs();
    if (old) old->remove({});
    emit topReplaced(page);
    emit stackChanged();
    const RouteInfo info = infoOf(*page);
    notify([&](NavigatorObserver &o) { o.didReplace(info, previous); });
    co_return;
}

bool AppRouter::popIfPossible(const QVariant &result) {
    // The root page stays: popping it would leave the view with nothing to show.
    if (m_stack.size() < 2) return false;
    QPointer<RoutePage> page = m_stack.back();
    m_stack.pop_back();
    RoutePage *below = top();
    if (page) {
        const RouteInfo info = infoOf(*page);
        m_transitionMs = page->exitDurationMs();
        // Locked before the removal, so an unforced push set off by the page's removal is dropped
        // as well.
        lockAfterPop(*page);
        page->remove(result);
        if (below) below->setCovered(false);
        emit pagePopped();
        emit stackChanged();
        std::optional<RouteInfo> previous;
        if (below) previous = infoOf(*below);
        notify([&](NavigatorObserver &o) { o.didPop(info, previous); });
    }
    return true;
}

void AppRouter::requestBack() {
    QPointer<RoutePage> page = top();
    if (!page || m_stack.size() < 2) return;
    QPointer self(this);
    // The pointers are passed as parameters, not captured: parameters are copied into the
    // coroutine's frame, while captures would die with the lambda when requestBack returns.
    auto run = [](QPointer<AppRouter> self, QPointer<RoutePage> page) -> QCoro::Task<void> {
        const bool allowed = co_await page->backRequestGuard();
        // The guard may take time to answer. By then the router or the page may be gone, or
        // another page may be on top, and that one must not be popped in its place.
        if (!self || !page || !allowed || self->top() != page) co_return;
        self->popIfPossible();
    };
    run(self, page);
}

std::optional<QString> AppRouter::currentRouteName() const {
    if (RoutePage *page = top()) return page->name();
    return std::nullopt;
}

void AppRouter::removeObserver(NavigatorObserver *observer) {
    // Removes every entry of this observer, also when it was added twice. A notification already
    // under way walks its own copy of the list, so it can still reach an observer removed during
    // it.
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

}  // namespace brevlin
