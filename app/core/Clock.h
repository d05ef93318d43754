#pragma once
// The time source and timer scheduler that timed code is written against, so tests can move
// time by hand (tests/support/FakeClock) instead of waiting. The system forms use the wall clock,
// a monotonic clock and QTimer on the current thread's event loop.

#include "app/core/DateTime.h"

#include <QString>
#include <chrono>
#include <functional>
#include <memory>

namespace brevlin {

// A scheduled callback; destroying the handle cancels it.
class TimerHandle {
public:
    virtual ~TimerHandle() = default;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual DateTime now() const = 0;           // wall clock, local
    virtual int64_t monotonicMicros() const = 0;  // never goes backwards
    // Runs fn after `delay` (once) or every `delay` (repeat) until the handle is destroyed.
    virtual std::unique_ptr<TimerHandle> schedule(std::chrono::milliseconds delay, bool repeat,
                                                  std::function<void()> fn) = 0;
};

// The process's real clock.
std::shared_ptr<Clock> systemClock();

// "YYYY-MM-DD" of today's local date.
QString localDateKey(const Clock &clock = *systemClock());

}  // namespace brevlin
