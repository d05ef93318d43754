/*
 * Wires the router, configuration, connectivity and gate together, then opens the first route. The
 * constructor installs the observers and listeners before it touches the stack. From then on
 * onConfigChanged reacts to each new configuration state and sends the stack to the gate or,
 * through leaveGate, off it. The registry is kept by reference and used long after construction,
 * so it must outlive this object.
 */
#include "app/frame/startup/AppRoot.h"

#include "app/core/Localization.h"
#include "app/frame/analytics/ScreenTimeObserver.h"
#include "app/frame/focus/TvFocusRouteObserver.h"
#include "app/frame/router/RouteNames.h"
#include "app/frame/startup/AppGateBinding.h"
#include "app/frame/startup/GateScreenController.h"
#include "app/frame/startup/StartUp.h"

#include <QPointer>

namespace brevlin {

namespace {
const QUrl kGatePage(QStringLiteral("qrc:/qt/qml/Brevlin/Frame/startup/qml/GateScreenPage.qml"));
}

AppRoot::AppRoot(ServiceLocator &registry, QString initialRoute, QObject *parent)
    : QObject(parent), m_registry(registry), m_initialRoute(std::move(initialRoute)),
      m_router(registry.resolve<AppRouter>()), m_connectivity(registry.resolve<ConnectivityController>()),
      m_config(registry.resolve<AppConfigController>()), m_dialogs(registry.resolve<DialogPresenter>()),
      m_toasts(registry.resolve<ToastHost>()) {
    // Services tested with isRegistered are optional; the ones resolved in the initialiser list
    // are required.
    if (registry.isRegistered<ScreenTimeObserver>()) {
        m_screenTime = registry.resolve<ScreenTimeObserver>();
        m_router->addObserver(m_screenTime.get());
    }
    if (registry.isRegistered<RouteOverlay>()) m_routeOverlay = registry.resolve<RouteOverlay>();
    m_router->addObserver(&TvFocusRouteObserver::instance());
    m_router->addObserver(m_router->routeChanges());

    AppGateBinding::Services gate{.config = m_config, .router = m_router, .dialogs = m_dialogs.get(), .toasts = m_toasts.get()};
    if (registry.isRegistered<Translations>()) gate.translations = registry.resolve<Translations>().get();
    m_gate = std::make_unique<AppGateBinding>(std::move(gate));
    // The router stores this factory, so a shared pointer to the router inside it would form a
    // cycle that keeps the router alive.
    std::weak_ptr<AppRouter> weakRouter = m_router;
    QPointer<GateModel> model = &m_gate->model();
    m_router->bindScreen(routes::appGate, {kGatePage, [weakRouter, model, &registry] {
                                               return std::make_shared<GateScreenController>(
                                                   registry.resolve<AppLogger>(), weakRouter.lock(), model.data());
                                           }});

    // The gate binding connected to this signal earlier, and Qt calls slots in connection order,
    // so the gate model already holds the new state when the redirect happens.
    connect(m_config.get(), &AppConfigController::stateChanged, this, &AppRoot::onConfigChanged);
    connect(m_connectivity.get(), &ConnectivityController::stateChanged, this, [this](ConnectivityState previous) {
        if (!previous.online && m_connectivity->online()) m_config->fetchAppConfig();
    });
    if (registry.isRegistered<StorageNoticeSource>())
        m_storageNotices = registry.resolve<StorageNoticeSource>()->listen([this](const QString &key) {
            if (key == m_storageNotice) return;
            m_storageNotice = key;
            emit storageNoticeChanged();
        });
    if (registry.isRegistered<GuestMigrationSignal>()) {
        m_migration = registry.resolve<GuestMigrationSignal>();
        m_migration->listen([host = &m_gate->host()](bool on) { host->setMigrationInProgress(on); });
        // Covers a migration that was on before the listener was installed.
        if (m_migration->isOn()) m_gate->host().setMigrationInProgress(true);
    }
    // Comes last so that the observers see the first route and "app-gate", which may be that
    // route, is already bound.
    m_router->replaceAll(m_initialRoute, true);
}

AppRoot::~AppRoot() {
    // The migration listener holds a raw pointer to the host inside m_gate, so it is cleared here,
    // while the members still exist.
    if (m_migration) m_migration->listen({});
    if (m_screenTime) m_router->removeObserver(m_screenTime.get());
    m_router->removeObserver(&TvFocusRouteObserver::instance());
    m_router->removeObserver(m_router->routeChanges());
}

GateModel *AppRoot::gate() const { return &m_gate->model(); }

void AppRoot::onConfigChanged(const AppConfigState &previous) {
    const AppConfigState &now = m_config->state();
    if (!(now.envelope.config == previous.envelope.config)) applyRemoteConfig(now);

    const bool wasRequired = isGateRequired(previous);
    const bool required = isGateRequired(now);
    if (wasRequired == required || !m_router->hasNavigator()) return;
    // Counts the changes between required and not required, so that a pending leaveGate can tell
    // it is outdated: one started at 1 gives up if the gate returns and makes it 2.
    ++m_gateGeneration;
    const QString top = m_router->currentRouteName().value_or(QString());
    if (required && top != routes::appGate) m_router->replaceAll(routes::appGate, true);
    else if (!required && top == routes::appGate) leaveGate();
}

QCoro::Task<void> AppRoot::leaveGate() {
    QPointer self(this);
    const quint64 generation = m_gateGeneration;
    ServiceLocator &registry = m_registry;
    // The empty outcome carries no accounts answer, so the accounts are asked for again instead of
    // reusing the one from start-up.
    const QString route = co_await resolveInitialRoute(registry, StartupOutcome{});
    if (!self || generation != m_gateGeneration) co_return;  // the gate came back meanwhile
    // The user may have left the gate during the wait, and the decision may again be the gate; in
    // both cases the stack stays as it is.
    if (m_router->currentRouteName() == routes::appGate && route != routes::appGate) m_router->replaceAll(route, true);
}

}  // namespace brevlin
