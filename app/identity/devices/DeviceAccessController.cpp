/*
 * Asks whether this device has access, holds the latest verdict and signals when the state is
 * replaced. start() runs a first check and then arms the periodic timer; timers, a resume and
 * sign-in events lead into check(), which joins a running request, skips, or goes on to
 * runCheck(). Requests note m_generation before they wait and test current() afterwards. Since
 * start(), restart(), reset() and close() raise that number, a reply still on its way after one of
 * them is dropped.
 */
#include "app/identity/devices/DeviceAccessController.h"

#include "app/frame/lifecycle/AppLifecycle.h"

#include <algorithm>

namespace brevlin::devices {

namespace {

constexpr int64_t kMicrosPerSecond = 1'000'000;

}  // namespace

DeviceAccessState DeviceAccessState::copyWith(std::optional<DeviceAccessResult> newAccess, std::optional<QString> ending,
                                              std::optional<DateTime> tooSoon, bool clearEndingDevice, bool clearTooSoon) const {
    DeviceAccessState next = *this;
    if (newAccess) next.access = std::move(*newAccess);
    if (ending) next.endingDeviceId = std::move(ending);
    if (tooSoon) next.tooSoonUntil = tooSoon;
    if (clearEndingDevice) next.endingDeviceId.reset();
    if (clearTooSoon) next.tooSoonUntil.reset();
    return next;
}

// A count of 3 gives 5000 << 3 = 40 s; 4 gives 80 s, which the outer min cuts to 60 s.
std::chrono::milliseconds deviceCheckRetryDelay(int failures) {
    // 5 s doubling, capped at 60 s; the exponent stops at 4 so the shift never overflows.
    const int exponent = std::clamp(failures, 0, 4);
    return std::min(std::chrono::milliseconds(5000LL << exponent), std::chrono::milliseconds(60'000));
}

DeviceAccessController::DeviceAccessController(Deps deps) : m_deps(std::move(deps)) {
    if (!m_deps.clock) m_deps.clock = systemClock();
    if (m_deps.followLifecycle) {
        m_lifecycle = connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, this, [this](AppLifecycleState s) {
            if (s == AppLifecycleState::resumed) startDetached(check(false));
        });
    }
    if (m_deps.authEvents) {
        // The stream replays the latest event first, so a signed-in user's checks start at once.
        m_auth = m_deps.authEvents->listen([this](const AuthStateChange &change) {
            switch (change.event) {
            case AuthEvent::initialSession:
            case AuthEvent::signedIn:
                // start() would return at once while m_started is set, and replies to the former
                // session's requests would still be applied.
                if (change.session) startDetached(restart());
                else reset();
                break;
            case AuthEvent::signedOut: reset(); break;
            default: break;
            }
        });
    }
}

DeviceAccessController::~DeviceAccessController() { close(); }

void DeviceAccessController::emitState(DeviceAccessState next) {
    if (m_closed) return;
    m_state = std::move(next);
    emit stateChanged();
}

QCoro::Task<void> DeviceAccessController::start() {
    if (m_started || m_closed) co_return;
    m_started = true;
    const int generation = ++m_generation;
    QPointer self(this);
    co_await check(true);
    if (!self || !current(generation)) co_return;
    m_periodicTimer = m_deps.clock->schedule(kPeriod, true, [self] {
        if (self) startDetached(self->check(false));
    });
}

QCoro::Task<void> DeviceAccessController::check(bool force) {
    if (!m_started || m_closed) co_return;
    // A running check of an earlier generation is not joined: its reply will be dropped, so the
    // caller would end up without a verdict.
    if (!force && m_inFlight.isValid() && !m_inFlight.isDone() && m_inFlightGeneration == m_generation) {
        const auto shared = m_inFlight;
        (void)co_await shared.get();
        co_return;
    }
    // A success 60 s ago skips the check, one 120 s ago does not, so the periodic timer gets
    // through unless a verdict arrived in between.
    if (!force && m_lastSuccessAt &&
        nowMicros() - *m_lastSuccessAt < std::chrono::duration_cast<std::chrono::seconds>(kResumeInterval).count() * kMicrosPerSecond)
        co_return;
    m_inFlightGeneration = m_generation;
    const int id = ++m_inFlightId;
    const auto running = SharedTask<bool>(runCheck());
    m_inFlight = running;
    QPointer self(this);
    (void)co_await running.get();
    // A forced check can replace m_inFlight while an older one runs. If check 4 ends after check 5
    // began, the ids differ and 5 stays registered.
    if (self && m_inFlightId == id) m_inFlight = {};
}

QCoro::Task<bool> DeviceAccessController::runCheck() {
    QPointer self(this);
    const int generation = m_generation;
    // The local copy keeps the use case alive should the controller be destroyed during the wait.
    auto useCase = m_deps.checkUseCase;
    const auto result = co_await useCase->call();
    if (!self || !current(generation)) co_return false;
    if (result) {
        m_lastSuccessAt = nowMicros();
        m_failureCount = 0;
        m_retryTimer.reset();
        emitState(m_state.copyWith(result.value(), std::nullopt, std::nullopt, false, true));
        co_return true;
    }
    // Armed before the sign-in question, so a slow or failed status answer still leaves a retry;
    // the reset() below drops it on a sign-out.
    scheduleRetry();
    if (!m_deps.authStatusCheck) co_return false;
    auto authStatus = m_deps.authStatusCheck;
    const auto signedIn = co_await authStatus();
    if (!self || !current(generation)) co_return false;
    if (signedIn && !signedIn.value()) reset();
    co_return false;
}

void DeviceAccessController::scheduleRetry() {
    const auto wait = deviceCheckRetryDelay(m_failureCount);
    ++m_failureCount;
    QPointer self(this);
    m_retryTimer = m_deps.clock->schedule(wait, false, [self] {
        if (self) startDetached(self->check(true));
    });
}

void DeviceAccessController::reset() {
    ++m_generation;
    m_started = false;
    m_lastSuccessAt.reset();
    m_failureCount = 0;
    m_periodicTimer.reset();
    m_retryTimer.reset();
    emitState(DeviceAccessState{});
}

// The old verdict stays in the state until the new check answers, whereas reset() falls back to
// the initial one at once.
QCoro::Task<void> DeviceAccessController::restart() {
    ++m_generation;
    m_periodicTimer.reset();
    m_retryTimer.reset();
    m_started = false;
    co_await start();
}

// Counts as a success for the 90 s skip in check(), but leaves the failure count and a pending
// retry as they are.
void DeviceAccessController::applyVerdict(DeviceAccessResult result) {
    if (!m_started || m_closed) return;
    m_lastSuccessAt = nowMicros();
    emitState(m_state.copyWith(std::move(result), std::nullopt, std::nullopt, false, true));
}

QCoro::Task<void> DeviceAccessController::endSession(QString deviceId) {
    if (m_state.endingDeviceId || m_closed) co_return;
    emitState(m_state.copyWith(std::nullopt, deviceId, std::nullopt, false, false));
    QPointer self(this);
    const int generation = m_generation;
    auto useCase = m_deps.endUseCase;
    const auto result = co_await useCase->call(deviceId);
    if (!self || !current(generation)) co_return;
    if (!result) {
        emitState(m_state.copyWith(std::nullopt, std::nullopt, std::nullopt, true, false));
        co_return;
    }
    // A refusal keeps the verdict and publishes the retry time. Otherwise the reply is itself the
    // new verdict, so no further check is needed.
    if (result.value().retryAt) {
        emitState(m_state.copyWith(std::nullopt, std::nullopt, result.value().retryAt, true, false));
        co_return;
    }
    emitState(m_state.copyWith(result.value(), std::nullopt, std::nullopt, true, true));
}

// Emits nothing, and the first line makes a second call, such as the destructor's, harmless.
void DeviceAccessController::close() {
    if (m_closed) return;
    ++m_generation;
    m_started = false;
    disconnect(m_lifecycle);
    m_auth.cancel();
    m_periodicTimer.reset();
    m_retryTimer.reset();
    m_closed = true;
}

}  // namespace brevlin::devices
