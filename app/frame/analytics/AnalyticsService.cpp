/*
 * Fans analytics calls out to the sinks and starts the session that uses them. The service and the
 * local sink each hold an enabled flag, and setCollectionEnabled sets the service's own before
 * passing the value on. An event that passes both flags joins a queue in which each write waits
 * for the one before, then loads, folds and saves the profile. startAnalyticsSession reads the id,
 * the consent and the profile before it builds the service, and returns without waiting for the
 * announcement.
 */
#include "app/frame/analytics/AnalyticsService.h"

#include "app/core/FeatureFlags.h"
#include "app/core/FlavorConfig.h"
#include "app/core/UseCase.h"

namespace brevlin {

namespace {

// The list is taken by value, so the sinks stay alive across the wait even if the service goes
// away. Every sink is called before the first wait, so a slow one does not delay the call to the
// next.
template <typename Fn>
QCoro::Task<void> toEverySink(std::vector<std::shared_ptr<AnalyticsSink>> sinks, Fn call) {
    std::vector<QCoro::Task<void>> tasks;
    tasks.reserve(sinks.size());
    for (auto &sink : sinks) tasks.push_back(call(*sink));
    co_await whenAll(std::move(tasks));
}

}  // namespace

QCoro::Task<void> AnalyticsService::setUserProperty(QString name, QString value) {
    if (!m_enabled) co_return;
    // The lambda may capture by reference because name and value live in this coroutine's frame.
    co_await toEverySink(m_sinks, [&](AnalyticsSink &s) { return s.setUserProperty(name, value); });
}

QCoro::Task<void> AnalyticsService::setCurrentScreen(QString name) {
    if (!m_enabled) co_return;
    co_await toEverySink(m_sinks, [&](AnalyticsSink &s) { return s.setCurrentScreen(name); });
}

QCoro::Task<void> AnalyticsService::logEvent(QString name, Json parameters) {
    if (!m_enabled) co_return;
    co_await toEverySink(m_sinks, [&](AnalyticsSink &s) { return s.logEvent(name, parameters); });
}

QCoro::Task<void> AnalyticsService::setCollectionEnabled(bool enabled) {
    m_enabled = enabled;
    co_await toEverySink(m_sinks, [&](AnalyticsSink &s) { return s.setCollectionEnabled(enabled); });
}

QCoro::Task<void> AnalyticsService::start() {
    co_await toEverySink(m_sinks, [](AnalyticsSink &s) { return s.start(); });
}

LocalProfileSink::LocalProfileSink(std::shared_ptr<AnalyticsProfileStore> store, std::shared_ptr<const AppLogger> logger,
                                   std::shared_ptr<Clock> clock)
    : m_shared(std::make_shared<Shared>(Shared{std::move(store), std::move(logger), std::move(clock)})) {
    // Completed at once, so the first write has nothing to wait for.
    m_tail.complete();
}

QCoro::Task<void> LocalProfileSink::logEvent(QString name, Json parameters) {
    // Checked on entry only: a write already queued still finishes after collection is turned off.
    if (!m_enabled) co_return;
    // The tail is swapped before anything suspends, so writes run in the order of the calls. For
    // events A and B, B waits for A and loads the profile A saved; without the queue both could
    // load a count of 4 and both save 5.
    Completion previous = m_tail;
    Completion done;
    m_tail = done;
    write(m_shared, previous, done, std::move(name), std::move(parameters));
    co_await done;
}

// Static and fed with the shared state, so it touches no member of the sink and can finish after
// the sink is gone.
QCoro::Task<void> LocalProfileSink::write(std::shared_ptr<Shared> shared, Completion previous, Completion done,
                                          QString name, Json parameters) {
    co_await previous;
    try {
        // Without a stored profile the event is dropped; creating one is left to
        // startAnalyticsSession.
        if (auto profile = co_await shared->store->load()) {
            if (auto next = applyAnalyticsEvent(*profile, name, parameters, shared->clock->now().toUtc()))
                co_await shared->store->save(*next);
        }
    } catch (...) {
        shared->logger->logError(QString::fromUtf8("Local analytics write failed: ") + errorText(std::current_exception()));
    }
    // Reached after a failure too, because the catch takes every exception. If it were skipped,
    // all later writes would wait forever.
    done.complete();
}

bool analyticsCollectionAllowed(bool consent) { return consent && featureFlags().analyticsEnabled; }

namespace {

QCoro::Task<void> announceAnalyticsSession(std::shared_ptr<AnalyticsService> service,
                                           std::shared_ptr<const AppLogger> logger, bool firstRun, int64_t previousOpens) {
    const QString platform = QString::fromLatin1("platform"), desktop = QString::fromLatin1("desktop");
    const QString flavor = QString::fromLatin1("app_flavor");
    const QString firstOpen = QString::fromLatin1("app_first_open"), open = QString::fromLatin1("app_open");
    // The caller does not await this coroutine, so failures are logged here. The first one ends
    // the rest of the announcement.
    try {
        co_await service->start();
        co_await service->setUserProperty(platform, desktop);
        co_await service->setUserProperty(flavor, FlavorConfig::instance().appName());
        if (firstRun) co_await service->logEvent(firstOpen);
        Json opens = Json::object();  // g++ 12 rejects a braced Json with literals inside a coroutine
        // Includes this launch: a stored count of 4 is announced as 5, a fresh profile as 1.
        opens["open_count"] = previousOpens + 1;
        co_await service->logEvent(open, opens);
    } catch (...) {
        logger->logError(QString::fromUtf8("Announcing the analytics session failed: ") + errorText(std::current_exception()));
    }
}

}  // namespace

QCoro::Task<std::shared_ptr<AnalyticsService>> startAnalyticsSession(std::shared_ptr<const AppLogger> logger,
                                                                    std::shared_ptr<AnalyticsIdStore> ids,
                                                                    std::shared_ptr<AnalyticsProfileStore> profiles,
                                                                    std::shared_ptr<Clock> clock) {
    const QString anonId = co_await ids->anonymousId();
    const bool enabled = analyticsCollectionAllowed(co_await ids->readConsent());

    std::optional<AnalyticsProfile> profile;
    try {
        profile = co_await profiles->load();
    } catch (...) {
        logger->logError(QString::fromUtf8("Reading analytics profile failed: ") + errorText(std::current_exception()));
    }
    const bool firstRun = !profile;
    if (firstRun) {
        AnalyticsProfile fresh;
        fresh.anonId = anonId;
        // appOpenCount stays 0 here, since the announced app_open adds the first open.
        fresh.firstOpenAt = fresh.lastOpenAt = clock->now().toUtc();
        try {
            co_await profiles->save(fresh);
        } catch (...) {
            logger->logError(QString::fromUtf8("Writing analytics profile failed: ") + errorText(std::current_exception()));
        }
    }
    const int64_t previousOpens = profile ? profile->appOpenCount : 0;

    std::vector<std::shared_ptr<AnalyticsSink>> sinks{std::make_shared<LocalProfileSink>(profiles, logger, clock)};
    // This platform has no analytics back end, so the local profile is the only sink.
    auto service = std::make_shared<AnalyticsService>(std::move(sinks), enabled);
    // The constructor sets only the service's own flag; this carries it to the sink, which starts
    // enabled, before the first event is announced.
    co_await service->setCollectionEnabled(enabled);
    announceAnalyticsSession(service, logger, firstRun, previousOpens);
    co_return service;
}

QCoro::Task<void> refreshAnalyticsCollection(std::shared_ptr<AnalyticsIdStore> ids, std::shared_ptr<AnalyticsService> service) {
    const bool consent = co_await ids->readConsent();
    co_await service->setCollectionEnabled(analyticsCollectionAllowed(consent));
}

}  // namespace brevlin
