/*
 * Turns the monitor's results into a state with change notifications, and asks for a check at
 * start and on each return to the foreground. The listener is registered before the first check,
 * so even an immediate result is received.
 */
#include "app/frame/connectivity/ConnectivityController.h"

#include "app/frame/lifecycle/AppLifecycle.h"

namespace brevlin {

ConnectivityController::ConnectivityController(std::shared_ptr<ConnectivityMonitor> monitor) : m_monitor(std::move(monitor)) {
    m_online = m_monitor->onlineStream().listen([this](const bool &online) { safeEmit(ConnectivityState{online}); });
    m_lifecycle = connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, this, [this](AppLifecycleState s) {
        if (s == AppLifecycleState::resumed) m_monitor->check();
    });
    m_monitor->check();
}

ConnectivityController::~ConnectivityController() { close(); }

void ConnectivityController::close() {
    // The destructor calls this too, so a second call must do nothing.
    if (m_closed) return;
    m_closed = true;
    m_online.cancel();
    disconnect(m_lifecycle);
}

void ConnectivityController::safeEmit(ConnectivityState next) {
    if (m_closed || next == m_state) return;
    const ConnectivityState previous = m_state;
    m_state = next;
    emit stateChanged(previous);
}

}  // namespace brevlin
