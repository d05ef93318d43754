#pragma once
// Helpers that run on a Clock's timers: a minute tick for screens that show times, a refresh
// throttle and a debouncer. UI thread only.

#include "app/core/Clock.h"
#include "app/core/DateTime.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace brevlin {

// An observable clock for screens that show times: ticks once a minute while it has listeners.
class MinuteClock {
public:
    explicit MinuteClock(std::shared_ptr<Clock> clock = systemClock()) : m_clock(std::move(clock)) {}
    int addListener(std::function<void()> listener);  // returns an id for removeListener
    void removeListener(int id);
    std::optional<DateTime> now() const { return m_now; }
    bool TEST_isTicking() const { return bool(m_timer); }

private:
    std::shared_ptr<Clock> m_clock;
    std::map<int, std::function<void()>> m_listeners;
    std::unique_ptr<TimerHandle> m_timer;
    std::optional<DateTime> m_now;
    int m_nextId = 0;
};

// Lets a refresh run at most once per interval. Measured on the monotonic clock, so moving the
// wall clock backwards neither blocks nor repeats a refresh.
class RefreshThrottle {
public:
    RefreshThrottle(std::chrono::milliseconds interval, std::shared_ptr<Clock> clock = systemClock())
        : m_intervalMicros(interval.count() * 1000), m_clock(std::move(clock)) {}
    bool shouldRun() const;
    void markRun() { m_lastRun = m_clock->monotonicMicros(); }
    void reset() { m_lastRun.reset(); }

private:
    int64_t m_intervalMicros;
    std::shared_ptr<Clock> m_clock;
    std::optional<int64_t> m_lastRun;
};

// Runs only the last action of a burst, `delay` after it was scheduled.
class Debouncer {
public:
    explicit Debouncer(std::chrono::milliseconds delay = std::chrono::milliseconds{200},
                       std::shared_ptr<Clock> clock = systemClock())
        : m_delay(delay), m_clock(std::move(clock)) {}
    void run(std::function<void()> action);
    void cancel() { m_pending.reset(); }

private:
    std::chrono::milliseconds m_delay;
    std::shared_ptr<Clock> m_clock;
    std::unique_ptr<TimerHandle> m_pending;
};

}  // namespace brevlin
