#pragma once
// Consent-gated analytics. Every producer calls AnalyticsService without waiting; while the
// service is disabled (no consent, or the remote flag "analytics_enabled" off) events, user
// properties and screens are dropped. Events go to sinks; on this platform the only sink is the
// on-device usage profile (LocalProfileSink), which folds selected events into counters through
// one write queue, so quick successive events never overwrite each other. NoopAnalytics stands
// in when the session cannot start. UI thread only; the service lives for the process.

#include "app/core/AppLogger.h"
#include "app/core/Async.h"
#include "app/core/Clock.h"
#include "app/core/Json.h"
#include "app/frame/analytics/AnalyticsStores.h"

#include <memory>
#include <vector>

namespace brevlin {

class AnalyticsSink {
public:
    virtual ~AnalyticsSink() = default;
    virtual QCoro::Task<void> setUserProperty(QString name, QString value) = 0;
    virtual QCoro::Task<void> setCurrentScreen(QString name) = 0;
    virtual QCoro::Task<void> start() = 0;
    virtual QCoro::Task<void> logEvent(QString name, Json parameters) = 0;
    virtual QCoro::Task<void> setCollectionEnabled(bool enabled) = 0;
};

class AnalyticsService {
public:
    AnalyticsService(std::vector<std::shared_ptr<AnalyticsSink>> sinks, bool enabled)
        : m_sinks(std::move(sinks)), m_enabled(enabled) {}
    virtual ~AnalyticsService() = default;

    virtual QCoro::Task<void> setUserProperty(QString name, QString value);
    virtual QCoro::Task<void> setCurrentScreen(QString name);
    virtual QCoro::Task<void> logEvent(QString name, Json parameters = Json::object());
    virtual QCoro::Task<void> setCollectionEnabled(bool enabled);
    // The start hook reaches every sink whatever the enabled flag.
    virtual QCoro::Task<void> start();
    bool isEnabled() const { return m_enabled; }

protected:
    AnalyticsService() = default;

private:
    std::vector<std::shared_ptr<AnalyticsSink>> m_sinks;
    bool m_enabled = false;
};

class NoopAnalytics final : public AnalyticsService {
public:
    QCoro::Task<void> setUserProperty(QString, QString) override { co_return; }
    QCoro::Task<void> setCurrentScreen(QString) override { co_return; }
    QCoro::Task<void> logEvent(QString, Json) override { co_return; }
    QCoro::Task<void> setCollectionEnabled(bool) override { co_return; }
    QCoro::Task<void> start() override { co_return; }
};

class LocalProfileSink final : public AnalyticsSink {
public:
    LocalProfileSink(std::shared_ptr<AnalyticsProfileStore> store, std::shared_ptr<const AppLogger> logger,
                     std::shared_ptr<Clock> clock = systemClock());

    QCoro::Task<void> setUserProperty(QString, QString) override { co_return; }
    QCoro::Task<void> setCurrentScreen(QString) override { co_return; }
    QCoro::Task<void> start() override { co_return; }
    QCoro::Task<void> logEvent(QString name, Json parameters) override;
    QCoro::Task<void> setCollectionEnabled(bool enabled) override {
        m_enabled = enabled;
        co_return;
    }

private:
    struct Shared {
        std::shared_ptr<AnalyticsProfileStore> store;
        std::shared_ptr<const AppLogger> logger;
        std::shared_ptr<Clock> clock;
    };
    static QCoro::Task<void> write(std::shared_ptr<Shared> shared, Completion previous, Completion done, QString name,
                                   Json parameters);
    std::shared_ptr<Shared> m_shared;
    Completion m_tail;  // the last queued write
    bool m_enabled = true;
};

// The effective collection flag: the user's consent and the remote flag "analytics_enabled".
bool analyticsCollectionAllowed(bool consent);

// Starts the session: anonymous id, consent, the profile (created on the first run), the
// service with its sinks and collection flag; the announcement (start hooks, user properties,
// "app_first_open" on the first run, "app_open") runs on without being awaited.
QCoro::Task<std::shared_ptr<AnalyticsService>> startAnalyticsSession(std::shared_ptr<const AppLogger> logger,
                                                                    std::shared_ptr<AnalyticsIdStore> ids,
                                                                    std::shared_ptr<AnalyticsProfileStore> profiles,
                                                                    std::shared_ptr<Clock> clock = systemClock());

// Re-reads the consent and applies it with the remote flag to the service.
QCoro::Task<void> refreshAnalyticsCollection(std::shared_ptr<AnalyticsIdStore> ids, std::shared_ptr<AnalyticsService> service);

}  // namespace brevlin
