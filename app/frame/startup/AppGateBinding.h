#pragma once
// Connects the gate pieces of the look to the remote configuration's state holder:
//   - every AppConfigController state becomes the GateModel's GateState (gateStateOf);
//   - the gate's requests go back to the controller: a new fetch, marking the announcement seen
//     and skipping the offered update, each only while it is still the one the controller
//     offers (a request about a superseded announcement or update is dropped);
//   - the GateModel follows the current language and shows the program's version;
//   - the AppGateHost coordinator runs its dialog checks after its settling time, after every
//     completed route change and when the configuration changes what it offers.
// The redirect onto and off "app-gate" is not here: the application root decides it.
//
// Threads: UI thread. The binding owns the model and the host; the controller, the router and
// the dialog presenter outlive it (they live in the service registry).

#include "app/core/Localization.h"
#include "app/frame/config/AppConfigController.h"
#include "app/frame/gate/AppGateHost.h"
#include "app/frame/gate/GateModel.h"

#include <QObject>
#include <memory>

namespace brevlin {

class AppRouter;

GateState gateStateOf(const AppConfigState &state);

class AppGateBinding : public QObject {
    Q_OBJECT
public:
    struct Services {
        std::shared_ptr<AppConfigController> config = {};
        std::shared_ptr<AppRouter> router = {};
        QPointer<DialogPresenter> dialogs = {};
        QPointer<ToastHost> toasts = {};
        QPointer<Translations> translations = {};  // none: the fallback language
        std::shared_ptr<Clock> clock = systemClock();
        std::optional<LinkOpener> linkOpener = {};  // none: the system's
    };
    explicit AppGateBinding(Services services, QObject *parent = nullptr);
    ~AppGateBinding() override;

    GateModel &model() { return m_model; }
    AppGateHost &host() { return *m_host; }

private:
    void configChanged();

    Services m_services;
    GateModel m_model;
    std::unique_ptr<AppGateHost> m_host;
};

}  // namespace brevlin
