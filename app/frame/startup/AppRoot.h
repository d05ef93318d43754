#pragma once
// The root of the program once start-up has finished: it holds the first route, hands the
// app-wide state holders to QML, installs the navigator observers and three listeners:
//   gate redirect      the gate becomes required: the stack becomes "app-gate"; it no longer is
//                      while the gate shows: the route is decided again as at start (login,
//                      home or account management), never "home" for a user who is not in;
//   reconnect refresh  offline → online fetches the configuration again (once per return);
//   configuration      a new settings map is applied (feature flags, analytics, crash key);
//   storage notices    protected storage is unavailable: `storageNotice` holds the notice's
//                      translation key for the shell to show for the rest of the run.
// It hands QML the overlay that the program draws over every route, when one is registered.
// It also owns the gate's model and dialog coordinator (AppGateBinding), binds "app-gate" to the
// gate screen, and adds the navigator observers in their order: screen time, the TV focus
// scope route observer, the route-change counter.
// It lives as long as the process. UI thread only.

#include "app/core/ServiceLocator.h"
#include "app/frame/config/AppConfigController.h"
#include "app/frame/connectivity/ConnectivityController.h"
#include "app/frame/dialogs/DialogPresenter.h"
#include "app/frame/dialogs/ToastHost.h"
#include "app/frame/router/AppRouter.h"
#include "app/frame/router/RouteOverlay.h"

#include "app/core/seams/StartupSeams.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace brevlin {

class AppGateBinding;
class GateModel;
class ScreenTimeObserver;

class AppRoot : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application entry")
    Q_PROPERTY(brevlin::AppRouter *router READ router CONSTANT)
    Q_PROPERTY(brevlin::ConnectivityController *connectivity READ connectivity CONSTANT)
    Q_PROPERTY(brevlin::AppConfigController *appConfig READ appConfig CONSTANT)
    Q_PROPERTY(brevlin::DialogPresenter *dialogs READ dialogs CONSTANT)
    Q_PROPERTY(brevlin::ToastHost *toasts READ toasts CONSTANT)
    Q_PROPERTY(brevlin::GateModel *gate READ gate CONSTANT)
    Q_PROPERTY(QString initialRoute READ initialRoute CONSTANT)
    Q_PROPERTY(brevlin::RouteOverlay *routeOverlay READ routeOverlay CONSTANT)
    Q_PROPERTY(QString storageNotice READ storageNotice NOTIFY storageNoticeChanged)
public:
    AppRoot(ServiceLocator &registry, QString initialRoute, QObject *parent = nullptr);
    ~AppRoot() override;

    AppRouter *router() const { return m_router.get(); }
    ConnectivityController *connectivity() const { return m_connectivity.get(); }
    AppConfigController *appConfig() const { return m_config.get(); }
    DialogPresenter *dialogs() const { return m_dialogs.get(); }
    ToastHost *toasts() const { return m_toasts.get(); }
    GateModel *gate() const;
    const QString &initialRoute() const { return m_initialRoute; }
    // Null when nothing is drawn over the routes.
    RouteOverlay *routeOverlay() const { return m_routeOverlay.get(); }
    // Empty until a storage notice arrives.
    const QString &storageNotice() const { return m_storageNotice; }

signals:
    void storageNoticeChanged();

private:
    void onConfigChanged(const AppConfigState &previous);
    QCoro::Task<void> leaveGate();

    ServiceLocator &m_registry;
    QString m_initialRoute;
    std::shared_ptr<AppRouter> m_router;
    std::shared_ptr<ConnectivityController> m_connectivity;
    std::shared_ptr<AppConfigController> m_config;
    std::shared_ptr<DialogPresenter> m_dialogs;
    std::shared_ptr<ToastHost> m_toasts;
    std::shared_ptr<RouteOverlay> m_routeOverlay;
    std::shared_ptr<ScreenTimeObserver> m_screenTime;
    std::unique_ptr<AppGateBinding> m_gate;
    std::shared_ptr<GuestMigrationSignal> m_migration;
    Subscription m_storageNotices;
    QString m_storageNotice;
    quint64 m_gateGeneration = 0;
};

}  // namespace brevlin
