/*
 * Holds the remote configuration with the user's answers to it, and decides from both what to
 * show: a blocking gate, an announcement or an optional update. Start-up fills the state from the
 * store, then fetches; later fetches come from table events, a return to the foreground or a
 * direct call. State changes pass through safeEmit, which goes quiet after close. Coroutines copy
 * the shared pointers they need before waiting, and read m_state afresh afterwards so that changes
 * made meanwhile survive.
 */
#include "app/frame/config/AppConfigController.h"

#include "app/core/CrashReporter.h"
#include "app/core/FeatureFlags.h"
#include "app/core/ServiceLocator.h"
#include "app/frame/lifecycle/AppLifecycle.h"

#include <QPointer>

namespace brevlin {

bool isGateRequired(const AppConfigState &s) {
    return s.envelope.maintenance.has_value() || s.envelope.update.status == AppUpdateStatus::required;
}

// Only the last seen id is kept, so an announcement returns as soon as its id differs from that
// one.
std::optional<Announcement> unseenAnnouncement(const AppConfigState &s) {
    const auto &a = s.envelope.announcement;
    if (a && (!s.seenAnnouncementId || *s.seenAnnouncementId != a->id)) return a;
    return std::nullopt;
}

std::optional<UpdateInfo> offeredOptionalUpdate(const AppConfigState &s) {
    const UpdateInfo &u = s.envelope.update;
    if (u.status != AppUpdateStatus::optional) return std::nullopt;
    // Without a build number there is nothing to order, so the version skipped in this run is
    // compared for equality instead.
    if (!u.latestBuild) {
        if (s.skippedUpdateVersionThisRun && s.skippedUpdateVersionThisRun == u.latestVersion) return std::nullopt;
        return u;
    }
    // A skip covers its own build and lower ones: after skipping 41, build 42 is offered, while 41
    // and 40 are not.
    if (!s.skippedUpdateBuild || *s.skippedUpdateBuild < *u.latestBuild) return u;
    return std::nullopt;
}

AppConfigController::AppConfigController(std::shared_ptr<FetchRemoteConfig> fetch,
                                         std::shared_ptr<RemoteConfigRepository> repository,
                                         std::shared_ptr<RemoteConfigStore> store, std::shared_ptr<Clock> clock)
    : m_fetch(std::move(fetch)), m_repository(std::move(repository)), m_store(std::move(store)), m_clock(std::move(clock)) {
    m_lifecycle = connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, this, [this](AppLifecycleState s) {
        if (s != AppLifecycleState::resumed) return;
        const int64_t window = std::chrono::duration_cast<std::chrono::microseconds>(kResumeRefetchAfter).count();
        // The window is 300,000,000 microseconds on the monotonic clock, so changing the wall
        // clock has no effect. A return 299 s after the last attempt does nothing; one at 300 s
        // fetches.
        if (m_lastAttempt && m_clock->monotonicMicros() - *m_lastAttempt < window) return;
        fetchAppConfig();
    });
}

AppConfigController::~AppConfigController() { close(); }

// May be called repeatedly, and the destructor relies on that. A fetch already waiting still runs
// to its end, but safeEmit drops its result.
void AppConfigController::close() {
    if (m_closed) return;
    disconnect(m_lifecycle);
    m_realtime.cancel();
    m_closed = true;
}

void AppConfigController::safeEmit(AppConfigState next) {
    if (m_closed || next == m_state) return;
    // The new state is in place before the signal, so a slot can compare state() with the previous
    // one it receives.
    AppConfigState previous = std::exchange(m_state, std::move(next));
    emit stateChanged(previous);
}

QCoro::Task<void> AppConfigController::initAppConfig() {
    if (m_initialised) co_return;
    // Set before the first wait, so a second call during the reads returns at once.
    m_initialised = true;
    QPointer self(this);
    auto repository = m_repository;
    auto store = m_store;
    const auto cached = co_await repository->readCachedEnvelope();
    const auto seen = co_await store->read(RemoteConfigStore::kAnnouncementSeen);
    const auto skippedText = co_await store->read(RemoteConfigStore::kUpdateSkippedBuild);
    if (!self) co_return;
    std::optional<int64_t> skipped;
    if (skippedText) {
        bool ok = false;
        const qlonglong n = skippedText->toLongLong(&ok, 10);
        // Stored text that is not a decimal number counts as no skipped build.
        if (ok) skipped = n;
    }
    AppConfigState next = m_state;
    if (cached) next.envelope = *cached;
    next.seenAnnouncementId = seen;
    next.skippedUpdateBuild = skipped;
    safeEmit(next);
    fetchAppConfig();  // marks loading before this returns
    m_realtime.cancel();
    // The callback may outlive the controller, hence the guarded pointer instead of this.
    m_realtime = m_repository->source().watchConfigTables([self] {
        if (self) self->fetchAppConfig();
    });
}

QCoro::Task<void> AppConfigController::doFetch() {
    if (m_state.loading || m_closed) co_return;
    QPointer self(this);
    AppConfigState loading = m_state;
    loading.loading = true;
    safeEmit(loading);
    // Stamped before the request, so a failed attempt also holds back the next fetch on resume.
    m_lastAttempt = m_clock->monotonicMicros();
    // Comparing with a default envelope tells whether a failure still leaves an earlier
    // configuration to fall back on.
    const bool hadEnvelope = !(m_state.envelope == RemoteConfigEnvelope{});
    auto fetch = m_fetch;
    const Result<RemoteConfigEnvelope> result = co_await fetch->call();
    if (!self) co_return;
    AppConfigState done = m_state;
    done.loading = false;
    QString outcome;
    if (result.isSuccess()) {
        done.envelope = result.value();
        outcome = QStringLiteral("success");
    } else {
        outcome = hadEnvelope ? QStringLiteral("stale_fallback") : QStringLiteral("failure");
    }
    safeEmit(done);
    Json params = Json::object();
    params["result"] = toStd(outcome);
    m_analytics.logEvent(QStringLiteral("remote_config_fetch_result"), params);
}

QCoro::Task<void> AppConfigController::doMarkAnnouncementSeen() {
    const auto announcement = unseenAnnouncement(m_state);
    if (!announcement) co_return;
    QPointer self(this);
    auto store = m_store;
    // The announcement was copied beforehand, so the id stored and the id put in the state agree
    // even if a fetch replaces the envelope during the write.
    co_await store->write(RemoteConfigStore::kAnnouncementSeen, announcement->id);
    if (!self) co_return;
    AppConfigState next = m_state;
    next.seenAnnouncementId = announcement->id;
    safeEmit(next);
}

QCoro::Task<void> AppConfigController::doSkipOfferedUpdate() {
    const UpdateInfo update = m_state.envelope.update;
    if (!update.latestBuild) {
        AppConfigState next = m_state;
        next.skippedUpdateVersionThisRun = update.latestVersion;
        safeEmit(next);
        co_return;
    }
    QPointer self(this);
    auto store = m_store;
    // Written as decimal text, the form initAppConfig parses at the next start.
    co_await store->write(RemoteConfigStore::kUpdateSkippedBuild, QString::number(*update.latestBuild));
    if (!self) co_return;
    AppConfigState next = m_state;
    next.skippedUpdateBuild = update.latestBuild;
    safeEmit(next);
}

void applyRemoteConfig(const AppConfigState &state) {
    ServiceLocator &registry = locator();
    // Refreshing collection needs both services, so one alone is not enough. The state passed in
    // is used only for the feature list below.
    if (registry.isRegistered<AnalyticsService>() && registry.isRegistered<AnalyticsIdStore>())
        refreshAnalyticsCollection(registry.resolve<AnalyticsIdStore>(), registry.resolve<AnalyticsService>());
    if (registry.isRegistered<CrashReporter>())
        registry.resolve<CrashReporter>()->setCustomKey(QStringLiteral("enabled_features"), enabledFeatureList(featureFlagsFrom(state.envelope.config)));
}

}  // namespace brevlin
