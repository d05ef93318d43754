/*
 * Runs numbered checks that combine the interface list with a backend probe and publish only a
 * changed result. Callers, interface changes and the retry timer can all start one, so checks may
 * overlap; the number taken at the start tells a check, after its waits, whether a newer one has
 * taken over.
 */
#include "app/frame/connectivity/ConnectivityMonitor.h"

#include <QPointer>

namespace brevlin {

ConnectivityMonitor::ConnectivityMonitor(Probe probe, std::shared_ptr<NetworkInterfaces> interfaces,
                                         std::shared_ptr<Clock> clock, std::chrono::milliseconds retryInterval)
    : m_probe(std::move(probe)), m_interfaces(std::move(interfaces)), m_clock(std::move(clock)),
      m_retryInterval(retryInterval) {
    QPointer self(this);
    m_interfaceChanges = m_interfaces->onChange([self](const std::vector<InterfaceKind> &kinds) {
        if (!self || self->m_lastInterfaces == kinds) return;  // consecutive equal lists count once
        self->m_lastInterfaces = kinds;
        self->check();
    });
}

QCoro::Task<void> ConnectivityMonitor::check() {
    const quint64 generation = ++m_generation;
    m_retryTimer.reset();
    QPointer self(this);

    auto interfaces = co_await m_interfaces->upInterfaces();
    // The monitor may have been destroyed during the wait, so members are off limits until this
    // test.
    if (!self) co_return;
    // A failed query is taken as "up": the probe decides whether the backend can be reached.
    const bool up = interfaces.isFailure() || anyInterfaceUp(interfaces.value());
    bool result = false;
    if (up) {
        try {
            result = co_await m_probe();
        } catch (...) {
            result = false;
        }
        if (!self) co_return;
    }
    // If check 2 starts while check 1 is probing, check 1 finds m_generation at 2 and leaves
    // without publishing or scheduling a retry.
    if (generation != m_generation) co_return;
    if (result != m_online) {
        m_online = result;
        m_onlineStream.publish(result);
    }
    if (!result && up) {
        m_retryTimer = m_clock->schedule(m_retryInterval, false, [self] {
            if (self) self->check();
        });
    }
}

}  // namespace brevlin
