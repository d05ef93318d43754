/*
 * Supplies wall-clock time, a steady microsecond count and QTimer callbacks through one shared
 * clock object, and formats a clock's local date as a key. A scheduled callback needs a running
 * event loop on the thread that scheduled it.
 */
#include "app/core/Clock.h"

#include <QTimer>

namespace brevlin {

namespace {

class QtTimerHandle final : public TimerHandle {
public:
    QtTimerHandle(std::chrono::milliseconds delay, bool repeat, std::function<void()> fn) {
        m_timer.setSingleShot(!repeat);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, std::move(fn));
        m_timer.start(delay);
    }

private:
    // Held by value, so destroying the handle stops the timer.
    QTimer m_timer;
};

class SystemClock final : public Clock {
public:
    DateTime now() const override { return DateTime::now(); }
    int64_t monotonicMicros() const override {
        using namespace std::chrono;
        // The steady clock's starting point is arbitrary: only the difference between two readings
        // means anything.
        return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
    }
    std::unique_ptr<TimerHandle> schedule(std::chrono::milliseconds delay, bool repeat,
                                          std::function<void()> fn) override {
        return std::make_unique<QtTimerHandle>(delay, repeat, std::move(fn));
    }
};

}  // namespace

std::shared_ptr<Clock> systemClock() {
    static auto clock = std::make_shared<SystemClock>();
    return clock;
}

QString localDateKey(const Clock &clock) {
    const auto f = clock.now().toLocal().fields();
    return QStringLiteral("%1-%2-%3").arg(f.year).arg(f.month, 2, 10, QChar('0')).arg(f.day, 2, 10, QChar('0'));
}

}  // namespace brevlin
