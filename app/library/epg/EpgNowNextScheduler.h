#pragma once
// Paces the now/next guide requests of the channel rows: one task at a time, starts at least
// 400 ms apart, a task waited for at most 15 s (it runs on by itself past that), and two bounded
// queues keyed by stream key.
//
// - Priority (capacity 6): a key moves here from the background queue and to its end; past the
//   capacity the oldest is dropped. The newest runs first.
// - Background (capacity 60): a key already queued, or a full queue, drops the request; a key in
//   the priority queue is not added. The oldest runs first.
// Timers go through the Clock, so tests move time by hand. After dispose() nothing runs or
// queues, and a task still running finishes unheard. UI thread only.

#include "app/core/Clock.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>

namespace brevlin {

class EpgNowNextScheduler {
public:
    using Task = std::function<QCoro::Task<void>()>;

    struct Settings {
        int maxRunning = 1;
        std::chrono::milliseconds spacing{400};
        int priorityCapacity = 6;
        int backgroundCapacity = 60;
        std::chrono::milliseconds taskWait{15'000};
    };

    explicit EpgNowNextScheduler(std::shared_ptr<Clock> clock, Settings settings);
    explicit EpgNowNextScheduler(std::shared_ptr<Clock> clock) : EpgNowNextScheduler(std::move(clock), Settings{}) {}
    ~EpgNowNextScheduler();

    void enqueuePriority(const QString &key, Task task);
    void enqueueBackground(const QString &key, Task task);
    // Only a waiting background request goes; a running or priority one stays.
    void cancelBackground(const QString &key);
    void dispose();

    // Waiting keys in queue order, and the number of tasks being waited for.
    QStringList priorityKeys() const;
    QStringList backgroundKeys() const;
    int running() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

}  // namespace brevlin
