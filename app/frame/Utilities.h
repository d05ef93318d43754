#pragma once
// Small shared pieces that each carry one decision.

#include "app/frame/Clock.h"
#include "app/frame/DateTime.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>

namespace brevlin {

// Thrown when a decompressed body grows past its cap: "Decompressed data is over <limit> bytes".
class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Collects a decompressor's output and refuses to grow past `limit` (150 MiB by default).
class SizeCappedByteSink {
public:
    static constexpr qint64 kDefaultLimit = 157'286'400;
    explicit SizeCappedByteSink(qint64 limit = kDefaultLimit) : m_limit(limit) {}
    void add(QByteArrayView chunk);  // throws FormatError when the total would exceed the limit
    QByteArray takeBytes() { return std::exchange(m_buffer, {}); }
    qint64 size() const { return m_buffer.size(); }
    qint64 limit() const { return m_limit; }

private:
    QByteArray m_buffer;
    qint64 m_limit;
};

// Inflates gzip (or zlib) data that arrives in pieces, handing `output` at most 65536 bytes at a
// time, so memory stays within what `output` keeps plus one buffer however far a small piece
// inflates. `output` may throw to stop; that exception leaves feed() as it is. Concatenated gzip
// members are all read. feed() throws FormatError for data that is not gzip, finish() for a
// stream cut short (no data at all included).
class GzipInflater {
public:
    explicit GzipInflater(std::function<void(QByteArrayView)> output);
    ~GzipInflater();
    GzipInflater(const GzipInflater &) = delete;
    GzipInflater &operator=(const GzipInflater &) = delete;
    void feed(QByteArrayView compressed);
    void finish() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Inflates gzip (or zlib) data into the sink, feeding 65536-byte input chunks. Throws
// FormatError for data that is not gzip or is cut short, and for output over the cap.
QByteArray gunzipCapped(QByteArrayView compressed, qint64 limit = SizeCappedByteSink::kDefaultLimit);
bool looksGzipped(QByteArrayView data);

// An observable clock for screens that show times: ticks once a minute while it has listeners.
class MinuteClock {
public:
    explicit MinuteClock(std::shared_ptr<Clock> clock = systemClock()) : m_clock(std::move(clock)) {}
    int addListener(std::function<void()> listener);  // returns an id for removeListener
    void removeListener(int id);
    std::optional<DateTime> now() const { return m_now; }
    bool isTicking() const { return bool(m_timer); }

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
    bool isPending() const { return bool(m_pending); }

private:
    std::chrono::milliseconds m_delay;
    std::shared_ptr<Clock> m_clock;
    std::unique_ptr<TimerHandle> m_pending;
};

// "YYYY-MM-DD" of today's local date.
QString localDateKey(const Clock &clock = *systemClock());
DateTime subtractDuration(const DateTime &t, std::chrono::microseconds d);

// True for https links with a host and for store links (market, itms-apps, itms-appss).
bool isLaunchableLink(const QString &text);
// Opens a launchable link in the browser or store app; false when refused or on any failure.
QCoro::Task<bool> openExternalLink(QString text);

}  // namespace brevlin
