#pragma once
// The process-wide state of this device's access: the latest verdict, the device whose session
// is being ended, and the time before which the backend refuses to end another.
//
// Checks run once at start (forced), every 120 s, on return to the foreground (skipped within
// 90 s of a success) and after each failure on a retry timer (5, 10, 20, 40, then 60 s; the
// exponent is capped, so a long outage never grows the delay). Unforced checks share the running
// check of their generation. Sign-in events restart the checks; a sign-out (or a failed check
// whose auth-status answer is "signed out") resets to the initial state and stops them. Every
// reply is applied only when the controller is started, not closed and still in the generation
// the request was sent in. Only one end request runs at a time.
//
// Threads: UI thread only. Timers and "now" come from the injected Clock.

#include "app/core/Async.h"
#include "app/core/Clock.h"
#include "app/identity/devices/DeviceSessionRepository.h"
#include "platform/backend/BackendTypes.h"

#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>
#include <optional>

namespace brevlin::devices {

struct DeviceAccessState {
    DeviceAccessResult access;
    std::optional<QString> endingDeviceId;
    std::optional<DateTime> tooSoonUntil;

    // A set clear flag empties its field and wins over a value given for it.
    DeviceAccessState copyWith(std::optional<DeviceAccessResult> newAccess, std::optional<QString> ending,
                               std::optional<DateTime> tooSoon, bool clearEndingDevice, bool clearTooSoon) const;
};

// Starts a task that nobody waits for; QCoro tasks run on and free themselves.
template <typename T>
void startDetached(QCoro::Task<T> task) {
    [](QCoro::Task<T> t) -> QCoro::Task<void> { co_await t; }(std::move(task));
}

// The retry delay after `failures` consecutive failed checks (the count before this one).
std::chrono::milliseconds deviceCheckRetryDelay(int failures);

class DeviceAccessController : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kPeriod{120};
    static constexpr std::chrono::seconds kResumeInterval{90};

    struct Deps {
        std::shared_ptr<CheckDeviceAccess> checkUseCase;
        std::shared_ptr<EndDeviceSession> endUseCase;
        Broadcast<AuthStateChange> *authEvents = nullptr;  // none: no auth events
        // CheckAuthStatus without the quick flag: true signed in, false signed out.
        std::function<QCoro::Task<Result<bool>>()> authStatusCheck;
        std::shared_ptr<Clock> clock = systemClock();
        bool followLifecycle = true;
    };
    explicit DeviceAccessController(Deps deps);
    ~DeviceAccessController() override;

    const DeviceAccessState &state() const { return m_state; }
    bool isStarted() const { return m_started; }
    bool isClosed() const { return m_closed; }
    int failureCount() const { return m_failureCount; }
    bool isChecking() const { return m_inFlight.isValid(); }

    QCoro::Task<void> start();
    QCoro::Task<void> check(bool force = false);
    QCoro::Task<void> endSession(QString deviceId);
    void applyVerdict(DeviceAccessResult result);
    void reset();
    QCoro::Task<void> restart();
    void close();

signals:
    void stateChanged();

private:
    QCoro::Task<bool> runCheck();
    void scheduleRetry();
    void emitState(DeviceAccessState next);
    bool current(int generation) const { return m_started && !m_closed && generation == m_generation; }
    int64_t nowMicros() const { return m_deps.clock->monotonicMicros(); }

    Deps m_deps;
    DeviceAccessState m_state;
    Subscription m_auth;
    QMetaObject::Connection m_lifecycle;
    std::unique_ptr<TimerHandle> m_periodicTimer;
    std::unique_ptr<TimerHandle> m_retryTimer;
    int m_failureCount = 0;
    SharedTask<bool> m_inFlight;
    int m_inFlightId = 0;
    int m_inFlightGeneration = -1;
    std::optional<int64_t> m_lastSuccessAt;
    bool m_started = false;
    bool m_closed = false;
    int m_generation = 0;
};

}  // namespace brevlin::devices
