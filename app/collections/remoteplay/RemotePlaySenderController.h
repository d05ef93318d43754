#pragma once
// The desktop side of play-on-TV: keeps the user's TVs fresh (at start, every 45 s, and when a
// device of the user comes online), sends one request at a time, waits up to 20 s for the TV's
// report and turns it into a phase and a failure kind for the controls. Each control has its own
// instance. UI thread only.

#include "app/collections/remoteplay/RemotePlayRepository.h"
#include "app/frame/analytics/AnalyticsService.h"

#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace brevlin {

struct RemotePlaySenderState {
    std::vector<PlaybackTarget> targets;
    RemotePlayPhase phase = RemotePlayPhase::idle;
    RemotePlayFailureKind failure = RemotePlayFailureKind::none;
    bool operator==(const RemotePlaySenderState &) const = default;
};

class RemotePlaySenderController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the play-on-TV controls")
    Q_PROPERTY(int targetCount READ targetCount NOTIFY stateChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    Q_PROPERTY(QString phase READ phaseName NOTIFY stateChanged)
public:
    struct Timings {
        std::chrono::milliseconds outcomeWait = std::chrono::seconds(20);
        std::chrono::milliseconds resubscribeDelay = std::chrono::seconds(30);
        std::chrono::milliseconds refreshInterval = std::chrono::seconds(45);
    };
    struct Deps {
        std::shared_ptr<ListPlaybackTargets> listPlaybackTargets;
        std::shared_ptr<SendRemotePlay> sendRemotePlay;
        std::shared_ptr<RemotePlayWatches> watches;  // watchCommandStatus, watchDeviceOnlineEvents
        std::shared_ptr<AnalyticsService> analytics;  // none: nothing is recorded
    };

    explicit RemotePlaySenderController(Deps deps);
    RemotePlaySenderController(Deps deps, Timings timings);
    ~RemotePlaySenderController() override;

    const RemotePlaySenderState &state() const { return m_state; }
    int targetCount() const { return int(m_state.targets.size()); }
    bool busy() const { return m_state.phase == RemotePlayPhase::sending || m_state.phase == RemotePlayPhase::waiting; }
    QString phaseName() const { return toName(m_state.phase); }

    void start();
    QCoro::Task<void> send(RemotePlayRequest request, PlaybackTarget target);
    void resetIfSettled();
    void close();

signals:
    void stateChanged();

private:
    QCoro::Task<void> loadTargets();
    void subscribeOnline();
    QCoro::Task<std::optional<RemotePlayCommandUpdate>> awaitOutcome(QString commandId);
    void fail(RemotePlayFailureKind kind, const RemotePlayRequest &request, const QString &result);
    void logResult(const char *event, const RemotePlayRequest &request, const QString &result);
    void safeEmit(RemotePlaySenderState next);
    RemotePlaySenderState with(RemotePlayPhase phase, RemotePlayFailureKind failure) const;

    Deps m_deps;
    Timings m_timings;
    QTimer m_refresh;
    QTimer m_resubscribe;
    Subscription m_online;
    std::optional<QString> m_lastOnlineId;
    bool m_onlineSeen = false;
    bool m_closed = false;
    RemotePlaySenderState m_state;
};

}  // namespace brevlin
