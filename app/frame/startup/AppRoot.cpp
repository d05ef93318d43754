#include "app/frame/startup/AppRoot.h"

#include "app/frame/analytics/ScreenTimeObserver.h"
#include "app/frame/router/RouteNames.h"
#include "app/frame/startup/StartUp.h"

#include <QPointer>

namespace brevlin {

AppRoot::AppRoot(ServiceLocator &registry, QString initialRoute, QObject *parent)
    : QObject(parent), m_registry(registry), m_initialRoute(std::move(initialRoute)),
      m_router(registry.resolve<AppRouter>()), m_connectivity(registry.resolve<ConnectivityController>()),
      m_config(registry.resolve<AppConfigController>()), m_dialogs(registry.resolve<DialogPresenter>()),
      m_toasts(registry.resolve<ToastHost>()) {
    if (registry.isRegistered<ScreenTimeObserver>()) {
        m_screenTime = registry.resolve<ScreenTimeObserver>();
        m_router->addObserver(m_screenTime.get());
    }
    m_router->addObserver(m_router->routeChanges());

    connect(m_config.get(), &AppConfigController::stateChanged, this, &AppRoot::onConfigChanged);
    connect(m_connectivity.get(), &ConnectivityController::stateChanged, this, [this](ConnectivityState previous) {
        if (!previous.online && m_connectivity->online()) m_config->fetchAppConfig();
    });
    m_router->replaceAll(m_initialRoute, true);
}

AppRoot::~AppRoot() {
    if (m_screenTime) m_router->removeObserver(m_screenTime.get());
    m_router->removeObserver(m_router->routeChanges());
}

void AppRoot::onConfigChanged(const AppConfigState &previous) {
    const AppConfigState &now = m_config->state();
    if (!(now.envelope.config == previous.envelope.config)) applyRemoteConfig(now);

    const bool wasRequired = isGateRequired(previous);
    const bool required = isGateRequired(now);
    if (wasRequired == required || !m_router->hasNavigator()) return;
    ++m_gateGeneration;
    const QString top = m_router->currentRouteName().value_or(QString());
    if (required && top != routes::appGate) m_router->replaceAll(routes::appGate, true);
    else if (!required && top == routes::appGate) leaveGate();
}

QCoro::Task<void> AppRoot::leaveGate() {
    QPointer self(this);
    const quint64 generation = m_gateGeneration;
    ServiceLocator &registry = m_registry;
    const QString route = co_await resolveInitialRoute(registry, StartupOutcome{});
    if (!self || generation != m_gateGeneration) co_return;  // the gate came back meanwhile
    if (m_router->currentRouteName() == routes::appGate && route != routes::appGate) m_router->replaceAll(route, true);
}

}  // namespace brevlin
