/*
 * Runs queued guide requests with a limit on how many run at once and a minimum gap between
 * starts. Both enqueue methods fill a queue and call pump, which starts at most one task through
 * drive; the task's end or its wait limit leads to finish, which frees the slot and pumps again.
 * Timers and running tasks hold the shared State weakly, so they do not keep it alive.
 */
#include "app/library/epg/EpgNowNextScheduler.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace brevlin {

namespace {

using Queue = std::vector<std::pair<QString, EpgNowNextScheduler::Task>>;

Queue::iterator find(Queue &q, const QString &key) {
    return std::find_if(q.begin(), q.end(), [&](const auto &e) { return e.first == key; });
}

bool removeKey(Queue &q, const QString &key) {
    auto it = find(q, key);
    if (it == q.end()) return false;
    q.erase(it);
    return true;
}

QStringList keysOf(const Queue &q) {
    QStringList out;
    for (const auto &e : q) out << e.first;
    return out;
}

}  // namespace

struct EpgNowNextScheduler::State : std::enable_shared_from_this<State> {
    std::shared_ptr<Clock> clock;
    Settings settings;
    Queue priority;
    Queue background;
    int running = 0;
    // False from a task's start until the pacing timer fires.
    bool ready = true;
    bool disposed = false;
    std::unique_ptr<TimerHandle> pacing;
    // Per started task: its wait limit, and whether its wait is over (ended or timed out).
    struct Run {
        std::unique_ptr<TimerHandle> limit;
    };
    // An entry exists while its task occupies a slot; whoever erases it ends the wait.
    std::map<quint64, Run> runs;
    quint64 nextRun = 0;

    void pump();
    void finish(quint64 run);
    static QCoro::Task<void> drive(Task task, std::weak_ptr<State> weak, quint64 run);
};

// Takes the task by value so that the callable, and whatever it captured, lives in this frame
// until its coroutine ends.
QCoro::Task<void> EpgNowNextScheduler::State::drive(Task task, std::weak_ptr<State> weak, quint64 run) {
    try {
        auto t = task();
        co_await std::move(t);
    } catch (...) {
        // A task reports its own failures; the queue goes on regardless.
    }
    if (auto s = weak.lock()) s->finish(run);
}

// Reached from both drive and the limit timer. The first to arrive erases the run and frees the
// slot; the second finds no entry, so running is not lowered twice.
void EpgNowNextScheduler::State::finish(quint64 run) {
    auto it = runs.find(run);
    if (it == runs.end()) return;  // its wait already ended
    runs.erase(it);
    if (disposed) return;
    running -= 1;
    pump();
}

// With one slot and 400 ms spacing, a task ending after 100 ms leaves the next to the pacing timer
// at 400 ms; one ending after 2 s finds ready already true, and finish starts the next at once.
void EpgNowNextScheduler::State::pump() {
    if (disposed || running >= settings.maxRunning) return;
    if ((priority.empty() && background.empty()) || !ready) return;
    Task task;
    if (!priority.empty()) {
        task = std::move(priority.back().second);
        priority.pop_back();
    } else {
        task = std::move(background.front().second);
        background.erase(background.begin());
    }
    running += 1;
    ready = false;
    std::weak_ptr<State> weak = weak_from_this();
    pacing = clock->schedule(settings.spacing, false, [weak] {
        if (auto s = weak.lock()) {
            s->ready = true;
            s->pump();
        }
    });
    // The run must be registered before drive, which executes the task up to its first suspension:
    // a task that completes right away calls finish inside that call and has to find its entry.
    const quint64 run = ++nextRun;
    runs[run].limit = clock->schedule(settings.taskWait, false, [weak, run] {
        if (auto s = weak.lock()) s->finish(run);
    });
    drive(std::move(task), weak, run);
}

EpgNowNextScheduler::EpgNowNextScheduler(std::shared_ptr<Clock> clock, Settings settings) : m_state(std::make_shared<State>()) {
    m_state->clock = std::move(clock);
    m_state->settings = settings;
}

EpgNowNextScheduler::~EpgNowNextScheduler() { dispose(); }

void EpgNowNextScheduler::enqueuePriority(const QString &key, Task task) {
    State &s = *m_state;
    if (s.disposed || key.isEmpty()) return;
    // Clearing both queues first lets the new task replace an older one of the same key. A run
    // already started for the key is not affected.
    removeKey(s.background, key);
    removeKey(s.priority, key);
    s.priority.emplace_back(key, std::move(task));
    while (int(s.priority.size()) > s.settings.priorityCapacity) s.priority.erase(s.priority.begin());
    s.pump();
}

void EpgNowNextScheduler::enqueueBackground(const QString &key, Task task) {
    State &s = *m_state;
    if (s.disposed || key.isEmpty() || find(s.priority, key) != s.priority.end()) return;
    // A key whose task is running is in neither queue, so it can be queued again.
    if (find(s.background, key) != s.background.end() || int(s.background.size()) >= s.settings.backgroundCapacity) return;
    s.background.emplace_back(key, std::move(task));
    s.pump();
}

void EpgNowNextScheduler::cancelBackground(const QString &key) { removeKey(m_state->background, key); }

// Clearing runs makes a late finish return at its lookup, and the flag stops pump and both enqueue
// methods.
void EpgNowNextScheduler::dispose() {
    State &s = *m_state;
    s.disposed = true;
    s.priority.clear();
    s.background.clear();
    s.pacing.reset();
    s.runs.clear();
}

QStringList EpgNowNextScheduler::priorityKeys() const { return keysOf(m_state->priority); }
QStringList EpgNowNextScheduler::backgroundKeys() const { return keysOf(m_state->background); }
int EpgNowNextScheduler::running() const { return m_state->running; }

}  // namespace brevlin
