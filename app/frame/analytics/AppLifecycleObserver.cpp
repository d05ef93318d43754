/*
 * Reduces the lifecycle states to one foreground flag, with later changes and the state at
 * registration passing the same duplicate filter.
 */
#include "app/frame/analytics/AppLifecycleObserver.h"

namespace brevlin {

void AppLifecycleObserver::registerWith(AppLifecycle &lifecycle) {
    // Registering again replaces the earlier subscription.
    disconnect(m_connection);
    m_connection = connect(&lifecycle, &AppLifecycle::stateChanged, this,
                           [this](AppLifecycleState s) { set(s == AppLifecycleState::resumed); });
    if (auto state = lifecycle.state()) set(*state == AppLifecycleState::resumed);
}

void AppLifecycleObserver::set(bool foreground) {
    if (m_foreground == foreground) return;
    m_foreground = foreground;
    emit foregroundChanged(foreground);
}

}  // namespace brevlin
