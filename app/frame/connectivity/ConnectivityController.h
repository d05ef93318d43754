#pragma once
// The state holder of the online flag, for the offline banner and the application root. Its
// creation starts the first check; every return to the foreground checks again. Starts online,
// so a program that starts online shows nothing.

#include "app/frame/connectivity/ConnectivityMonitor.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace brevlin {

struct ConnectivityState {
    bool online = true;
    bool operator==(const ConnectivityState &) const = default;
};

class ConnectivityController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("From the service registry")
    Q_PROPERTY(bool online READ online NOTIFY stateChanged)
public:
    explicit ConnectivityController(std::shared_ptr<ConnectivityMonitor> monitor);
    ~ConnectivityController() override;

    const ConnectivityState &state() const { return m_state; }
    bool online() const { return m_state.online; }
    void close();

signals:
    // Emitted with the previous state, after the state changed.
    void stateChanged(brevlin::ConnectivityState previous);

private:
    void safeEmit(ConnectivityState next);

    std::shared_ptr<ConnectivityMonitor> m_monitor;
    ConnectivityState m_state;
    Subscription m_online;
    QMetaObject::Connection m_lifecycle;
    bool m_closed = false;
};

}  // namespace brevlin
