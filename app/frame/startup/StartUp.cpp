/*
 * Runs the start-up sequence and decides the first route. startUp sets up the services in
 * dependency order, overlaps the steps that do not need each other and puts time limits on several
 * that could hang. It returns an outcome with the shared accounts answer, which
 * resolveInitialRoute combines with the sign-in and guest checks. QCoro tasks start running when
 * they are called, so a task kept in a variable is already under way and its co_await only
 * collects the result.
 */
#include "app/frame/startup/StartUp.h"

#include "app/core/FeatureFlags.h"
#include "app/core/FlavorConfig.h"
#include "app/core/Localization.h"
#include "app/core/UseCase.h"
#include "app/core/seams/BackendAccess.h"
#include "app/frame/analytics/AnalyticsService.h"
#include "app/frame/analytics/AppLifecycleObserver.h"
#include "app/frame/config/AppConfigController.h"
#include "app/frame/config/RemoteConfigRepository.h"
#include "app/frame/router/AppRouter.h"
#include "app/frame/router/RouteNames.h"

#include <algorithm>

namespace brevlin {

namespace {

const QString kStartUpTag = QStringLiteral("StartUp");

// The function is taken by value so that its captures live in this coroutine until the step ends.
// An empty function counts as a finished step.
QCoro::Task<void> runOptional(std::function<QCoro::Task<void>()> step) {
    if (step) co_await step();
}

// The read ahead never ends start-up: an exception is logged, and the step reports its own
// expected failures.
QCoro::Task<bool> readAheadOf(std::function<QCoro::Task<void>()> step) {
    try {
        co_await runOptional(std::move(step));
    } catch (...) {
        logError(QStringLiteral("The read ahead failed: ") + errorText(std::current_exception()), kStartUpTag);
    }
    // The value says nothing about success; it lets withTimeout tell a finished step from a late
    // one.
    co_return true;
}

// Awaits a set-up for at most `limit`; a set-up that does not finish in time is logged and left
// to finish on its own.
QCoro::Task<void> bounded(QCoro::Task<void> step, std::chrono::milliseconds limit, QString what) {
    auto wrap = [](QCoro::Task<void> t) -> QCoro::Task<bool> {
        co_await t;
        co_return true;
    };
    const auto done = co_await withTimeout(wrap(std::move(step)), limit);
    if (!done) logError(what + QStringLiteral(" did not finish in time; starting without waiting for it"), kStartUpTag);
}

// A check whose answer does not come in time counts as failed.
template <typename T>
QCoro::Task<Result<T>> boundedResult(QCoro::Task<Result<T>> call, std::chrono::milliseconds limit) {
    // An exception, a missing answer and a failed call all reach the caller as a failed Result, so
    // callers have one case to handle.
    std::optional<Result<T>> answer;
    try {
        answer = co_await withTimeout(std::move(call), limit);
    } catch (...) {
        co_return resultFailure(errorText(std::current_exception()));
    }
    if (!answer) co_return resultFailure(QStringLiteral("No answer in time"));
    co_return std::move(*answer);
}

// Taking the listing by value keeps it alive until its call has ended.
QCoro::Task<AccountsResult> loadAccountsOnce(std::shared_ptr<AccountListing> listing, std::chrono::milliseconds limit) {
    co_return co_await boundedResult(listing->call(), limit);
}

QCoro::Task<std::shared_ptr<AnalyticsService>> startAnalytics(ServiceLocator &registry, std::chrono::milliseconds limit) {
    std::shared_ptr<AnalyticsService> service;
    // The lookups are inside the try as well, because creating a store can throw. Whatever goes
    // wrong, the caller gets a usable service: the no-op one replaces a session that failed or
    // came late.
    try {
        auto profiles = registry.resolve<AnalyticsProfileStore>();
        auto ids = registry.resolve<AnalyticsIdStore>();
        auto logger = registry.resolve<AppLogger>();
        auto started = co_await withTimeout(startAnalyticsSession(logger, ids, profiles), limit);
        if (started) service = *started;
        else logError(QStringLiteral("The analytics session did not start in time"), kStartUpTag);
    } catch (...) {
        logError(QStringLiteral("The analytics session could not start: ") + errorText(std::current_exception()), kStartUpTag);
    }
    if (!service) service = std::make_shared<NoopAnalytics>();
    co_return service;
}

}  // namespace

QCoro::Task<StartupOutcome> startUp(ServiceLocator &registry, StartupEnvironment env) {
    // Taken before any work, so the cold-start time includes the media engine and the
    // registrations.
    const DateTime startedAt = env.clock->now();
    const auto limit = env.waitLimit;

    co_await runOptional(env.initMediaEngine);
    // Everything below resolves from the registry, so the registrations must come first.
    if (env.registerServices) env.registerServices(registry);
    auto readAhead = readAheadOf(std::move(env.readAhead));  // runs beside everything below

    // The four set-ups overlap; each handles its own expected failures.
    auto ids = registry.resolve<AnalyticsIdStore>();
    auto crashSetup = initCrashReportingAndConsent([ids]() { return ids->readConsent(); },
                                                   [ids]() { return ids->anonymousId(); });
    auto localization = runOptional(env.startLocalization);
    auto backend = bounded(runOptional(env.initBackend), limit, QStringLiteral("The backend client"));
    auto dateFormats = []() -> QCoro::Task<void> {
        initDateFormats();
        co_return;
    }();
    // The four tasks are already running, so the order of these awaits does not add up their
    // times: the wait is about as long as the slowest one.
    std::shared_ptr<CrashReporter> crash = co_await crashSetup;
    co_await localization;
    co_await backend;
    co_await dateFormats;
    registry.registerInstance<CrashReporter>(crash);

    auto router = registry.resolve<AppRouter>();
    router->buildRouteTable();
    router->listenForSignOut(*registry.resolve<BackendAccess>());

    // Must precede setCrashKeys, which reads appVersion() for two of its keys.
    co_await loadAppVersion(env.packageInfo);

    auto config = registry.resolve<AppConfigController>();
    co_await bounded(config->initAppConfig(), limit, QStringLiteral("The cached configuration"));
    // Applied by hand because AppRoot, which applies later changes, does not exist yet. If the
    // cached configuration was late, this uses whatever state the controller holds. It comes
    // before setCrashKeys, which lists the enabled features.
    applyRemoteConfig(config->state());

    // Accounts are asked for once; the crash key and the first route share the answer.
    StartupOutcome outcome{SharedTask<AccountsResult>(loadAccountsOnce(accountListing(registry), limit)), limit};

    // The accounts request made above goes on while analytics starts.
    std::shared_ptr<AnalyticsService> analytics = co_await startAnalytics(registry, limit);
    registry.registerInstance<AnalyticsService>(analytics);

    // Waits for the shared answer, which the time limit bounds; a failed one still sets the keys,
    // with "none" as the source type.
    co_await setCrashKeys(crash, co_await outcome.accounts.get());

    registry.resolve<AppLifecycleObserver>()->registerWith(AppLifecycle::instance());

    Json cold = Json::object();
    // Microseconds divided down to milliseconds: 2500000 becomes 2500. The wait for the read ahead
    // below is not included.
    cold["elapsed_ms"] = startedAt.microsTo(env.clock->now()) / 1000;
    (void)FlavorConfig::instance();
    cold["platform"] = "desktop";
    analytics->logEvent(QStringLiteral("app_cold_start"), cold);  // not awaited
    // The read ahead has been running since the registrations, but this limit counts from here. If
    // it is still not done, start-up goes on without it.
    co_await withTimeout(std::move(readAhead), std::min(kReadAheadLimit, limit));
    co_return outcome;
}

// The flags hold one entry per account, true if it has been used. With someone signed in or a
// guest active, {false, true} gives home, while {false, false}, an empty list and an absent one
// (the accounts could not be loaded) give account management. With neither, the answer is login
// even for {true}.
InitialDestination initialDestinationFor(bool signedIn, bool guest, const std::optional<std::vector<bool>> &lastUseFlags) {
    if (!signedIn && !guest) return InitialDestination::login;
    if (lastUseFlags && std::find(lastUseFlags->begin(), lastUseFlags->end(), true) != lastUseFlags->end())
        return InitialDestination::home;
    return InitialDestination::accountManagement;
}

QString routeOf(InitialDestination destination) {
    switch (destination) {
    case InitialDestination::appGate: return routes::appGate;
    case InitialDestination::login: return routes::login;
    case InitialDestination::accountManagement: return routes::accountManagement;
    case InitialDestination::home: return routes::home;
    }
    // Reached only by a value outside the enumeration, since the switch covers the named ones and
    // has no default.
    return routes::login;
}

QCoro::Task<QString> resolveInitialRoute(ServiceLocator &registry, StartupOutcome outcome) {
    auto config = registry.resolve<AppConfigController>();
    // A required gate wins over everything else, so no account or session check is started.
    if (isGateRequired(config->state())) co_return routes::appGate;

    // The checks are started before the first await and overlap, so slow ones cost about one wait
    // limit together, not one each.
    auto auth = boundedResult(authStatusCheck(registry)->call(true), outcome.waitLimit);
    auto guest = boundedResult(guestSessionCheck(registry)->call(), outcome.waitLimit);
    // After start-up this reuses the answer already asked for; the default outcome that AppRoot
    // passes on leaving the gate holds none, so a new request is made.
    SharedTask<AccountsResult> accountsTask =
        outcome.accounts.isValid() ? outcome.accounts
                                   : SharedTask<AccountsResult>(loadAccountsOnce(accountListing(registry), outcome.waitLimit));
    auto accounts = accountsTask.get();
    const Result<bool> signedIn = co_await auth;
    const Result<bool> guestActive = co_await guest;
    const AccountsResult list = co_await accounts;

    // Stays empty when the list failed, which differs from a loaded list without accounts.
    std::optional<std::vector<bool>> lastUse;
    if (list.isSuccess()) {
        lastUse.emplace();
        for (const AccountSummary &a : list.value()) lastUse->push_back(a.lastUsedAt.has_value());
    }
    // A check that failed or timed out counts as "no": if both do, the route is login, whatever
    // the accounts say.
    co_return routeOf(initialDestinationFor(signedIn.isSuccess() && signedIn.value(),
                                            guestActive.isSuccess() && guestActive.value(), lastUse));
}

QCoro::Task<void> setCrashKeys(std::shared_ptr<CrashReporter> reporter, AccountsResult accounts) {
    (void)FlavorConfig::instance();
    // Stands when the accounts could not be loaded or none of them is active.
    QString activeSource = QStringLiteral("none");
    if (accounts.isSuccess())
        if (auto active = activeAccountOf(accounts.value())) activeSource = toName(active->sourceType);
    // An unknown build number is reported as 0. The list lives in the coroutine, so its strings
    // stay valid across the awaits below, which set the keys one after another.
    const std::vector<std::pair<QString, QString>> keys = {
        {QStringLiteral("app_version"), appVersion().version},
        {QStringLiteral("build_number"), QString::number(appVersion().build.value_or(0))},
        {QStringLiteral("flavor"), QStringLiteral("desktop")},
        {QStringLiteral("os"), operatingSystemName()},
        {QStringLiteral("player_library"), QStringLiteral("libmpv")},
        {QStringLiteral("environment"), QStringLiteral("production")},
        {QStringLiteral("app"), QStringLiteral("brevlin")},
        {QStringLiteral("enabled_features"), enabledFeatureList(featureFlags())},
        {QStringLiteral("active_source_type"), activeSource},
    };
    for (const auto &[key, value] : keys) co_await reporter->setCustomKey(key, value);
}

}  // namespace brevlin
