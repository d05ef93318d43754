#pragma once
// A Clock whose time moves only when the test says so; timers fire in order as it advances.

#include "app/core/Clock.h"

#include <map>
#include <memory>

namespace brevlin::test {

class FakeClock final : public Clock, public std::enable_shared_from_this<FakeClock> {
public:
    explicit FakeClock(DateTime start = DateTime::fromMicros(1'700'000'000'000'000LL, false)) : m_now(start) {}

    DateTime now() const override { return m_now; }
    int64_t monotonicMicros() const override { return m_monotonic; }
    std::unique_ptr<TimerHandle> schedule(std::chrono::milliseconds delay, bool repeat, std::function<void()> fn) override;

    // Moves both clocks forward, firing due timers in time order.
    void advance(std::chrono::milliseconds by);
    // Moves only the wall clock (the monotonic one never goes back).
    void setWallClock(DateTime t) { m_now = t; }
    size_t pendingTimers() const { return m_timers.size(); }

private:
    struct Timer {
        int64_t due;
        int64_t period;  // 0 for one-shot
        std::function<void()> fn;
    };
    class Handle;
    DateTime m_now;
    int64_t m_monotonic = 1'000'000'000;
    int m_nextId = 0;
    std::map<int, Timer> m_timers;
};

}  // namespace brevlin::test
