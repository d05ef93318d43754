#pragma once
// Asks the backend itself whether it can be reached: a HEAD request to every target at once,
// each limited to its time-out. The first response of any target, whatever its status, answers
// true; false once every request has failed. No targets (no backend configured): true.

#include "app/core/net/Http.h"

#include <QList>
#include <QUrl>
#include <chrono>
#include <memory>

namespace brevlin {

class ReachabilityProbe {
public:
    explicit ReachabilityProbe(QList<QUrl> targets, std::chrono::milliseconds timeout = std::chrono::seconds(4))
        : m_targets(std::move(targets)), m_timeout(timeout) {}

    // The two targets under the backend's base address (none when it is empty).
    static QList<QUrl> backendTargets(const QUrl &base);

    QCoro::Task<bool> check();
    const QList<QUrl> &targets() const { return m_targets; }

private:
    QList<QUrl> m_targets;
    std::chrono::milliseconds m_timeout;
    std::shared_ptr<HttpClient> m_client;  // made at the first probe, shared with its requests
};

}  // namespace brevlin
