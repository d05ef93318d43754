/*
 * Runs the async helpers on a real event loop and checks what their callers rely on: result order,
 * one run shared by several waiters, cancelling, thread priority and turns taken one at a time. A
 * QCoro task starts as soon as it is created, and test::runTask handles events until it is done,
 * so a test can have several tasks under way before it waits for the first. Where order matters,
 * the delays are chosen so that tasks finish in another order than they started. The priority
 * checks rely on Linux, where each thread has its own nice value.
 */
#include "app/core/Async.h"
#include "app/core/Background.h"
#include "app/core/Parallel.h"
#include "app/core/SerialQueue.h"
#include "tests/support/Coro.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <mutex>
#include <set>

using namespace brevlin;
using namespace std::chrono_literals;

namespace {
// The count goes up before the sleep, so it tells how often the body was started, not how often it
// finished.
QCoro::Task<int> after(std::chrono::milliseconds ms, int v, int *calls = nullptr) {
    if (calls) ++*calls;
    co_await QCoro::sleepFor(ms);
    co_return v;
}
}  // namespace

TEST(Async, WhenAllKeepsStartOrder) {
    std::vector<QCoro::Task<int>> tasks;
    tasks.push_back(after(30ms, 1));
    tasks.push_back(after(1ms, 2));
    tasks.push_back(after(10ms, 3));
    // The tasks finish as 2, 3, 1, after 1, 10 and 30 ms, but the results keep the order in which
    // they were passed.
    EXPECT_EQ(test::runTask(whenAll(std::move(tasks))), (std::vector<int>{1, 2, 3}));
    auto [a, b] = test::runTask(whenAll(after(5ms, 7), after(1ms, 8)));
    EXPECT_EQ(a, 7);
    EXPECT_EQ(b, 8);
}

TEST(Async, SharedTaskRunsOnceForAllWaiters) {
    int calls = 0;
    SharedTask<int> shared(after(10ms, 42, &calls));
    // The lambda has a name because a coroutine reads its captures from the lambda object, which
    // must live until the coroutine ends. Both waiters exist before either is awaited, and 42 + 42
    // gives 84.
    auto both = [&]() -> QCoro::Task<int> {
        auto x = shared.get();
        auto y = shared.get();
        co_return (co_await x) + (co_await y);
    };
    EXPECT_EQ(test::runTask(both()), 84);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(test::runTask(shared.get()), 42);  // a late waiter gets the value at once
}

TEST(Async, SharedTaskGivesEveryWaiterTheWholeValue) {
    auto text = []() -> QCoro::Task<QString> {
        co_await QCoro::sleepFor(5ms);
        co_return QStringLiteral("shared value");
    };
    // A QString can be moved from, unlike an int in effect: if the first waiter were given the
    // stored value by move, the second would find it empty.
    SharedTask<QString> shared(text());
    auto x = shared.get();
    auto y = shared.get();
    EXPECT_EQ(test::runTask(std::move(x)), "shared value");
    EXPECT_EQ(test::runTask(std::move(y)), "shared value");
    EXPECT_EQ(test::runTask(shared.get()), "shared value");
}

TEST(Async, BroadcastReplayAndCancel) {
    // With true, a new listener first gets the last value, so the 1 published before listen is
    // still seen.
    Broadcast<int> stream(true);
    stream.publish(1);
    std::vector<int> seen;
    auto sub = stream.listen([&](int v) { seen.push_back(v); });
    stream.publish(2);
    sub.cancel();
    stream.publish(3);
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

TEST(Async, BroadcastListenerCancellingAnotherMidDelivery) {
    Broadcast<int> stream;
    std::vector<int> seen;
    // Declared ahead of the first listener, which captures it by reference and cancels it later.
    // Listeners are called in the order they joined, so the second is cancelled before its turn
    // within the same publish.
    Subscription second;
    auto first = stream.listen([&](int) { second.cancel(); });
    second = stream.listen([&](int v) { seen.push_back(v); });
    stream.publish(1);
    EXPECT_TRUE(seen.empty());
}

TEST(Async, WithTimeout) {
    EXPECT_EQ(test::runTask(withTimeout(after(1ms, 5), 500ms)), std::optional<int>(5));
    // Running out of time gives an empty optional, not an exception.
    EXPECT_EQ(test::runTask(withTimeout(after(500ms, 5), 10ms)), std::nullopt);
}

TEST(Async, RunInWorker) {
    const auto mainThread = QThread::currentThread();
    auto r = test::runTask(runInWorker([mainThread] { return QThread::currentThread() != mainThread; }));
    EXPECT_TRUE(r);
    // The exception is carried from the worker to whoever awaits the task. The return type is
    // written out because a lambda that only throws would be deduced as void.
    EXPECT_THROW(test::runTask(runInWorker([]() -> int { throw std::runtime_error("x"); })), std::runtime_error);
    // What a worker takes and gives may only move.
    auto moved = test::runTask(runInWorker([in = std::make_unique<int>(7)] { return std::make_unique<int>(*in + 1); }));
    EXPECT_EQ(*moved, 8);
}

namespace {
// Asks by the kernel's thread id, since Linux keeps the nice value per thread. A greater number
// means a lower priority.
int niceOfThisThread() { return getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid))); }
}  // namespace

// Background work gives way to drawing, and only it: the caller and Qt's own pool, whose threads
// serve the UI's other work too, keep their priority (a lowered thread can never be raised again).
TEST(Async, BackgroundWorkRunsLoweredAndLeavesOtherThreadsAlone) {
    // The test may itself run with a nice value other than 0, so the checks compare with this one.
    const int mine = niceOfThisThread();
    const auto [lowered, ownPool] = test::runTask(runInBackground([] {
        return std::pair(niceOfThisThread(), !QThreadPool::globalInstance()->contains(QThread::currentThread()));
    }));
    EXPECT_GT(lowered, mine);
    EXPECT_TRUE(ownPool) << "a lowered thread of Qt's pool would slow every later task there";
    EXPECT_THROW(test::runTask(runInBackground([]() -> int { throw std::runtime_error("x"); })), std::runtime_error);

    std::mutex m;
    std::set<int> helpersNice;
    const auto caller = QThread::currentThread();
    // 64 pieces of 200 microseconds are about 13 ms of work. The caller takes pieces as well, so
    // its own are left out of the record, and the lock is needed because helpers insert at the
    // same time.
    forEachPiece(64, 4, [&](qsizetype) {
        QThread::usleep(200);  // long enough that the helpers take pieces too
        if (QThread::currentThread() == caller) return;
        std::lock_guard lock(m);
        helpersNice.insert(niceOfThisThread());
    });
    for (int n : helpersNice) EXPECT_GT(n, mine) << "a helper of a split runs lowered";

    EXPECT_EQ(niceOfThisThread(), mine) << "the caller of a split keeps its priority";
    // Runs after the background work, so a lowered thread left in the worker pool could show up
    // here.
    EXPECT_EQ(test::runTask(runInWorker([] { return niceOfThisThread(); })), mine);
}

TEST(Async, CancellationFiresOnceAndUnsubscribes) {
    Cancellation c;
    int fired = 0;
    auto sub = c.onCancel([&] { ++fired; });
    {
        // This subscription ends with the block, before cancel. The 100 makes a wrong call easy to
        // see: fired would be 101 and not 1.
        auto gone = c.onCancel([&] { fired += 100; });
    }
    c.cancel();
    c.cancel();
    EXPECT_EQ(fired, 1);
    // Subscribing after the cancel runs the callback at once, so late subscribers do not wait for
    // an event that has already happened.
    auto late = c.onCancel([&] { ++fired; });
    EXPECT_EQ(fired, 2);
}

namespace {
// Takes a turn, notes its start, works for `work` (throwing at the end when asked) and notes its end.
QCoro::Task<void> inTurn(SerialQueue &queue, QStringList &log, QString name, std::chrono::milliseconds work, bool fail = false) {
    // The turn is held by this local and given up when the coroutine's variables are destroyed, at
    // its end or by the throw. That is why a failure does not block the queue.
    auto turn = co_await queue.acquire();
    log << name + " start";
    co_await QCoro::sleepFor(work);
    if (fail) throw std::runtime_error("failed in its turn");
    log << name + " end";
}
}  // namespace

TEST(SerialQueue, TurnsRunOneAtATimeInRequestOrderEvenAfterAThrow) {
    SerialQueue queue;
    QStringList log;
    auto a = inTurn(queue, log, "a", 20ms);
    EXPECT_EQ(log, QStringList{"a start"}) << "an idle queue gives the turn at once";
    auto b = inTurn(queue, log, "b", 1ms, true);
    auto c = inTurn(queue, log, "c", 1ms);
    EXPECT_FALSE(queue.isIdle());
    test::runTask(std::move(a));
    // The error reaches the one who awaits b and nobody else; c still gets its turn, and the log
    // has no "b end".
    EXPECT_THROW(test::runTask(std::move(b)), std::runtime_error);
    test::runTask(std::move(c));
    EXPECT_EQ(log, (QStringList{"a start", "a end", "b start", "c start", "c end"}));
    EXPECT_TRUE(queue.isIdle());
}

TEST(SerialQueue, AWaiterIsResumedFromTheEventLoopAndOutlivesTheQueue) {
    auto queue = std::make_unique<SerialQueue>();
    QStringList log;
    std::optional<SerialQueue::Turn> held;
    // Moves the turn out of the coroutine; left in a local, it would end together with the
    // coroutine.
    auto take = [](SerialQueue &q, std::optional<SerialQueue::Turn> &into) -> QCoro::Task<void> { into.emplace(co_await q.acquire()); };
    test::runTask(take(*queue, held));
    auto waiter = inTurn(*queue, log, "w", 1ms);
    queue.reset();  // the held turn and the waiter keep what they share
    // Ends the turn by hand while held still exists. The waiter is only scheduled by this, so the
    // log stays empty until runTask handles events.
    held->end();
    EXPECT_TRUE(log.isEmpty()) << "the next turn starts from the event loop, not inside end()";
    test::runTask(std::move(waiter));
    EXPECT_EQ(log, (QStringList{"w start", "w end"}));
}
