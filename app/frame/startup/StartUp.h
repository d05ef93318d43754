#pragma once
// The start-up sequence, in its fixed order:
//   media engine; registerServices; four set-ups side by side (crash reporting with the consent
//   and the anonymous id, localisation, the backend, date formats); the route table and the
//   sign-out listener; version and build; the remote configuration (cached copy, then a fetch
//   that is not awaited) and applying it; the analytics session (NoopAnalytics when it fails or
//   does not start in time); the nine crash keys; the lifecycle observer; "app_cold_start".
// The read ahead starts with the services and runs beside all of that; start-up waits for it at
// its end for at most kReadAheadLimit.
// Every wait on the network or the system stores is bounded (kStartupWaitLimit unless the step
// has a limit of its own), so a dead or slow backend never keeps the first screen away. The account list
// is fetched once and serves both the crash key of the active source and the initial route.

#include "app/core/AppVersion.h"
#include "app/core/Async.h"
#include "app/core/Clock.h"
#include "app/core/CrashReporter.h"
#include "app/core/EnumNames.h"
#include "app/core/ServiceLocator.h"
#include "app/core/seams/StartupSeams.h"

#include <chrono>
#include <functional>

namespace brevlin {

inline constexpr std::chrono::milliseconds kStartupWaitLimit{10'000};
// The read ahead only saves time: the first screen never waits longer for it.
inline constexpr std::chrono::milliseconds kReadAheadLimit{250};

// The first route's kind, in this order.
enum class InitialDestination { appGate, login, accountManagement, home };
BREVLIN_ENUM_NAMES(InitialDestination, "InitialDestination", "appGate", "login", "accountManagement", "home");

using AccountsResult = Result<std::vector<AccountSummary>>;

struct StartupEnvironment {
    std::function<QCoro::Task<void>()> initMediaEngine;         // none: nothing to load
    std::function<void(ServiceLocator &)> registerServices;    // the composition root
    std::function<QCoro::Task<void>()> startLocalization;       // none: nothing to start
    std::function<QCoro::Task<void>()> initBackend;             // none: no backend
    // What the first screen will ask for and is best asked for early (none: nothing). Answers of
    // the system stores come in through the UI thread's event loop, which building and drawing
    // the first screen then holds for a long time.
    std::function<QCoro::Task<void>()> readAhead;
    PackageInfoReader packageInfo = readBuildPackageInfo;
    std::shared_ptr<Clock> clock = systemClock();
    std::chrono::milliseconds waitLimit = kStartupWaitLimit;
};

// What start-up hands on to the choice of the first route.
struct StartupOutcome {
    SharedTask<AccountsResult> accounts;
    std::chrono::milliseconds waitLimit = kStartupWaitLimit;
};

QCoro::Task<StartupOutcome> startUp(ServiceLocator &registry, StartupEnvironment environment);

// "app-gate" while the configuration asks for the gate, else "login", "home" or
// "account-management" from the auth status, the guest flag and the accounts.
QCoro::Task<QString> resolveInitialRoute(ServiceLocator &registry, StartupOutcome outcome);

InitialDestination initialDestinationFor(bool signedIn, bool guest, const std::optional<std::vector<bool>> &lastUseFlags);
QString routeOf(InitialDestination destination);

// The nine crash keys, one at a time: version, build (0 without one), "desktop", the operating
// system, the player library, "production", "brevlin", the enabled features, the active
// account's source type ("none" without one).
QCoro::Task<void> setCrashKeys(std::shared_ptr<CrashReporter> reporter, AccountsResult accounts);

}  // namespace brevlin
