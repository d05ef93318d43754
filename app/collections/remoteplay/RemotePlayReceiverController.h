#pragma once
// The TV side of play-on-TV. The desktop program creates it at start-up and closes it at the
// end but never listens: a device acting as a TV calls listen(), which follows the newest pending
// command addressed to this installation, claims it, lets the handler open it and acknowledges
// "started" or "failed" with the handler's reason. A dropped stream is followed again after a
// growing pause (2 s up to 45 s).

#include "app/collections/remoteplay/RemotePlayRepository.h"

#include <QObject>
#include <QTimer>

namespace brevlin {

// Carries out a claimed request on this device; answers none when it started, or the failure
// reason to report ("limit_reached", "not_found", "account_not_found", "disabled", or another).
class RemotePlayCommandHandler {
public:
    virtual ~RemotePlayCommandHandler() = default;
    virtual QCoro::Task<std::optional<QString>> play(RemotePlayRequest request) = 0;
};

struct RemotePlayReceiverState {
    int handled = 0;  // commands claimed and acknowledged so far
    bool operator==(const RemotePlayReceiverState &) const = default;
};

class RemotePlayReceiverController : public QObject {
    Q_OBJECT
public:
    struct Deps {
        std::shared_ptr<RemotePlayWatches> watches;
        std::shared_ptr<ClaimRemotePlay> claimRemotePlay;
        std::shared_ptr<AckRemotePlay> ackRemotePlay;
        std::shared_ptr<RemotePlayCommandHandler> handler;
    };
    static inline const std::vector<std::chrono::milliseconds> kBackoff = {
        std::chrono::seconds(2), std::chrono::seconds(4), std::chrono::seconds(8),
        std::chrono::seconds(16), std::chrono::seconds(30), std::chrono::seconds(45)};

    explicit RemotePlayReceiverController(Deps deps);
    ~RemotePlayReceiverController() override;

    const RemotePlayReceiverState &state() const { return m_state; }
    void listen();
    // Claims the command (the newest pending one without an id), plays it and acknowledges it;
    // true when a command was acknowledged.
    QCoro::Task<bool> handle(std::optional<QString> commandId);
    void close();

signals:
    void stateChanged();

private:
    Deps m_deps;
    Subscription m_pending;
    QTimer m_retry;
    int m_failures = 0;
    bool m_busy = false;
    bool m_closed = false;
    RemotePlayReceiverState m_state;
};

}  // namespace brevlin
