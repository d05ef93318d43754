#pragma once
// Decides whether the program is online: an interface being up is not enough, the backend must
// answer the reachability probe. A check asks for the interfaces that are up, probes when at
// least one is, and publishes a changed result on onlineStream. While interfaces are up and the
// backend does not answer, it checks again every 15 s; with none up it waits for a change. Only
// the newest of overlapping checks publishes. When the interface query fails, the program assumes
// it is online and lets the probe decide. UI thread only; lives for the process.

#include "app/core/Async.h"
#include "app/core/Clock.h"
#include "app/frame/connectivity/NetworkInterfaces.h"

#include <QObject>
#include <chrono>
#include <functional>
#include <memory>

namespace brevlin {

class ConnectivityMonitor : public QObject {
    Q_OBJECT
public:
    using Probe = std::function<QCoro::Task<bool>()>;

    ConnectivityMonitor(Probe probe, std::shared_ptr<NetworkInterfaces> interfaces,
                        std::shared_ptr<Clock> clock = systemClock(),
                        std::chrono::milliseconds retryInterval = std::chrono::seconds(15));

    QCoro::Task<void> check();
    bool online() const { return m_online; }
    Broadcast<bool> &onlineStream() { return m_onlineStream; }
    bool retryPending() const { return bool(m_retryTimer); }

private:
    Probe m_probe;
    std::shared_ptr<NetworkInterfaces> m_interfaces;
    std::shared_ptr<Clock> m_clock;
    std::chrono::milliseconds m_retryInterval;
    Broadcast<bool> m_onlineStream;
    bool m_online = true;
    quint64 m_generation = 0;
    std::unique_ptr<TimerHandle> m_retryTimer;
    std::optional<std::vector<InterfaceKind>> m_lastInterfaces;
    Subscription m_interfaceChanges;
};

}  // namespace brevlin
