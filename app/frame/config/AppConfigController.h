#pragma once
// The state holder of the remote runtime configuration, one for the process. initAppConfig
// loads the cached copy, then fetches without waiting and follows the configuration tables;
// fetches are serialised by the loading flag (events during a fetch are dropped), and a return
// to the foreground fetches again unless the last attempt began less than 300 s ago. The
// envelope only changes on a successful fetch. An optional update without a build number is
// offered once per run: skipping it is remembered in memory, as there is no build to store.

#include "app/core/Clock.h"
#include "app/frame/analytics/AnalyticsService.h"
#include "app/frame/config/RemoteConfigRepository.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace brevlin {

struct AppConfigState {
    RemoteConfigEnvelope envelope;
    bool loading = false;
    std::optional<QString> seenAnnouncementId;
    std::optional<int64_t> skippedUpdateBuild;
    // The version of an optional update without a build number that was offered in this run.
    std::optional<QString> skippedUpdateVersionThisRun;
    bool operator==(const AppConfigState &) const = default;
};

bool isGateRequired(const AppConfigState &state);
std::optional<Announcement> unseenAnnouncement(const AppConfigState &state);
std::optional<UpdateInfo> offeredOptionalUpdate(const AppConfigState &state);

class AppConfigController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("From the service registry")
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(bool gateRequired READ gateRequired NOTIFY stateChanged)
public:
    static constexpr std::chrono::seconds kResumeRefetchAfter{300};

    AppConfigController(std::shared_ptr<FetchRemoteConfig> fetch, std::shared_ptr<RemoteConfigRepository> repository,
                        std::shared_ptr<RemoteConfigStore> store, std::shared_ptr<Clock> clock = systemClock());
    ~AppConfigController() override;

    const AppConfigState &state() const { return m_state; }
    bool loading() const { return m_state.loading; }
    bool gateRequired() const { return isGateRequired(m_state); }

    QCoro::Task<void> initAppConfig();
    Q_INVOKABLE void fetchAppConfig() { doFetch(); }
    QCoro::Task<void> doFetch();
    Q_INVOKABLE void markAnnouncementSeen() { doMarkAnnouncementSeen(); }
    Q_INVOKABLE void skipOfferedUpdate() { doSkipOfferedUpdate(); }
    void close();

signals:
    // Emitted after every change, with the state before it.
    void stateChanged(const brevlin::AppConfigState &previous);

private:
    QCoro::Task<void> doMarkAnnouncementSeen();
    QCoro::Task<void> doSkipOfferedUpdate();
    void safeEmit(AppConfigState next);

    std::shared_ptr<FetchRemoteConfig> m_fetch;
    std::shared_ptr<RemoteConfigRepository> m_repository;
    std::shared_ptr<RemoteConfigStore> m_store;
    std::shared_ptr<Clock> m_clock;
    NoopAnalytics m_analytics;  // the fetch-result event is never recorded
    AppConfigState m_state;
    Subscription m_realtime;
    std::optional<int64_t> m_lastAttempt;  // monotonic micros
    QMetaObject::Connection m_lifecycle;
    bool m_initialised = false;
    bool m_closed = false;
};

// Applies a configuration to the running program: analytics collection (when the
// AnalyticsService is registered) and the enabled-feature crash key (when the CrashReporter is).
// The feature flags need nothing: they are read from the controller's state when asked.
void applyRemoteConfig(const AppConfigState &state);

}  // namespace brevlin
