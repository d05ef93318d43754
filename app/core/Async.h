#pragma once
// Async helpers on top of QCoro, for code on the UI thread's event loop.
//
// QCoro tasks start eagerly: calling a coroutine runs it up to its first suspension, and a task
// that nobody awaits runs on by itself and frees itself when done. So "start several, then await
// them in order" overlaps them in time and still collects results in start order (whenAll).
//
// - Completion: a one-shot signal; YieldToEventLoop: lets queued calls in before going on. (The
//   coroutine mutex is SerialQueue.h.)
// - SharedTask<T>: one running operation that any number of callers await; each gets a copy of
//   the value (or the exception). Used for "concurrent first loads share one pending load".
// - Broadcast<T>: a stream of values with cancellable subscriptions; optionally replays the latest
//   value to a new subscriber. Subscriptions end when their handle is destroyed or cancelled.
// - withTimeout: awaits a task for at most a duration; the task itself runs on (callers that must
//   stop the work pass a Cancellation to it).
// - runInWorker: runs a pure function on Qt's thread pool and awaits its result.
//
// GCC 12 never frees a task that is awaited straight in an if or switch condition
// ("if (co_await f())"): await into a local first, then test the local.

#include "app/core/PoolTask.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QCoreApplication>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

namespace brevlin {

// ---- whenAll ------------------------------------------------------------------------------------

template <typename T>
QCoro::Task<std::vector<T>> whenAll(std::vector<QCoro::Task<T>> tasks) {
    std::vector<T> out;
    out.reserve(tasks.size());
    for (auto &t : tasks) out.push_back(co_await t);
    co_return out;
}

inline QCoro::Task<void> whenAll(std::vector<QCoro::Task<void>> tasks) {
    for (auto &t : tasks) co_await t;
}

template <typename... Ts>
QCoro::Task<std::tuple<Ts...>> whenAll(QCoro::Task<Ts>... tasks) {
    co_return std::tuple<Ts...>{co_await tasks...};
}

// ---- resuming from the event loop ----------------------------------------------------------------

// Resumes the coroutine from the UI thread's event loop, so that whoever wakes it is never
// re-entered by the code it wakes.
inline void resumeFromEventLoop(std::coroutine_handle<> h) {
    QMetaObject::invokeMethod(
        qApp ? static_cast<QObject *>(qApp) : nullptr, [h] { h.resume(); }, Qt::QueuedConnection);
}

// Suspends the coroutine and resumes it from the event loop (lets queued calls in).
struct YieldToEventLoop {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) { resumeFromEventLoop(h); }
    void await_resume() const noexcept {}
};

// ---- Completion: a one-shot signal that coroutines can await -------------------------------------

// Waiters are resumed from the event loop, never from inside complete(), so a completer is never
// re-entered by the code it wakes.
class Completion {
public:
    bool isDone() const { return m_state->done; }
    void complete() {
        if (m_state->done) return;
        m_state->done = true;
        auto waiters = std::move(m_state->waiters);
        for (auto h : waiters) resumeFromEventLoop(h);
    }
    auto operator co_await() const {
        struct Awaiter {
            std::shared_ptr<State> state;
            bool await_ready() const noexcept { return state->done; }
            void await_suspend(std::coroutine_handle<> h) { state->waiters.push_back(h); }
            void await_resume() const noexcept {}
        };
        return Awaiter{m_state};
    }

private:
    struct State {
        bool done = false;
        std::vector<std::coroutine_handle<>> waiters;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// ---- SharedTask -------------------------------------------------------------------------------

template <typename T>
class SharedTask {
public:
    SharedTask() = default;
    explicit SharedTask(QCoro::Task<T> task) : m_state(std::make_shared<State>()) { drive(std::move(task), m_state); }

    bool isValid() const { return bool(m_state); }
    bool isDone() const { return m_state && m_state->completion.isDone(); }

    QCoro::Task<T> get() const {
        auto state = m_state;
        co_await state->completion;
        if (state->error) std::rethrow_exception(state->error);
        // Returned through a const reference: QCoro's return_value(U&&) moves from a plain lvalue,
        // which would empty the shared value for every later waiter.
        const T &value = *state->value;
        co_return value;
    }

private:
    struct State {
        Completion completion;
        std::optional<T> value;
        std::exception_ptr error;
    };
    static QCoro::Task<void> drive(QCoro::Task<T> task, std::shared_ptr<State> state) {
        try {
            state->value.emplace(co_await task);
        } catch (...) {
            state->error = std::current_exception();
        }
        state->completion.complete();
    }
    std::shared_ptr<State> m_state;
};

// ---- Broadcast --------------------------------------------------------------------------------

class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : m_cancel(std::move(cancel)) {}
    Subscription(Subscription &&o) noexcept : m_cancel(std::exchange(o.m_cancel, nullptr)) {}
    Subscription &operator=(Subscription &&o) noexcept {
        if (this != &o) {
            cancel();
            m_cancel = std::exchange(o.m_cancel, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription &) = delete;
    Subscription &operator=(const Subscription &) = delete;
    ~Subscription() { cancel(); }
    void cancel() {
        if (auto c = std::exchange(m_cancel, nullptr)) c();
    }
    bool isActive() const { return bool(m_cancel); }

private:
    std::function<void()> m_cancel;
};

template <typename T>
class Broadcast {
public:
    explicit Broadcast(bool replayLatest = false) : m_state(std::make_shared<State>()) { m_state->replay = replayLatest; }

    // The listener is called for every later value (and first with the latest one when the stream
    // replays). Dropping or cancelling the returned Subscription stops delivery at once, even in
    // the middle of a delivery to other listeners.
    [[nodiscard]] Subscription listen(std::function<void(const T &)> listener) {
        const int id = ++m_state->nextId;
        m_state->listeners.emplace(id, std::make_shared<std::function<void(const T &)>>(std::move(listener)));
        if (m_state->replay && m_state->latest) {
            auto l = m_state->listeners.at(id);
            const T value = *m_state->latest;
            (*l)(value);
        }
        std::weak_ptr<State> weak = m_state;
        return Subscription([weak, id] {
            if (auto s = weak.lock()) s->listeners.erase(id);
        });
    }

    void publish(const T &value) {
        if (m_state->closed) return;
        if (m_state->replay) m_state->latest = value;
        auto state = m_state;  // a listener may destroy this Broadcast
        std::vector<int> ids;
        ids.reserve(state->listeners.size());
        for (const auto &[id, _] : state->listeners) ids.push_back(id);
        for (int id : ids) {
            auto it = state->listeners.find(id);
            if (it == state->listeners.end()) continue;
            auto listener = it->second;
            (*listener)(value);
        }
    }

    void close() {
        m_state->closed = true;
        m_state->listeners.clear();
    }
    const std::optional<T> &latest() const { return m_state->latest; }
    size_t TEST_listenerCount() const { return m_state->listeners.size(); }

    // Awaits the next value emitted (ignores a replayed one).
    QCoro::Task<T> next() {
        auto result = std::make_shared<std::optional<T>>();
        Completion done;
        const bool replay = m_state->replay && m_state->latest;
        bool skipFirst = replay;
        auto sub = listen([result, done, &skipFirst](const T &v) mutable {
            if (skipFirst) {
                skipFirst = false;
                return;
            }
            if (!*result) {
                *result = v;
                done.complete();
            }
        });
        co_await done;
        co_return **result;
    }

private:
    struct State {
        std::map<int, std::shared_ptr<std::function<void(const T &)>>> listeners;
        std::optional<T> latest;
        int nextId = 0;
        bool replay = false;
        bool closed = false;
    };
    std::shared_ptr<State> m_state;
};

// ---- timing -------------------------------------------------------------------------------------

inline QCoro::Task<void> delay(std::chrono::milliseconds ms) { co_await QCoro::sleepFor(ms); }

// Awaits the task for at most `limit`; none when the limit passed first. The task is not stopped.
template <typename T>
QCoro::Task<std::optional<T>> withTimeout(QCoro::Task<T> task, std::chrono::milliseconds limit) {
    struct State {
        Completion done;
        std::optional<T> value;
        std::exception_ptr error;
    };
    auto state = std::make_shared<State>();
    auto drive = [](QCoro::Task<T> t, std::shared_ptr<State> s) -> QCoro::Task<void> {
        try {
            auto v = co_await t;
            if (!s->done.isDone()) s->value.emplace(std::move(v));
        } catch (...) {
            if (!s->done.isDone()) s->error = std::current_exception();
        }
        s->done.complete();
    };
    drive(std::move(task), state);
    QTimer::singleShot(limit, [state] { state->done.complete(); });
    co_await state->done;
    if (state->error) std::rethrow_exception(state->error);
    co_return std::move(state->value);
}

// ---- Cancellation ------------------------------------------------------------------------------

// A token a caller hands to long work so that it can give up on it: the work aborts its request
// when the token fires. Cheap to copy; all copies share one state.
class Cancellation {
public:
    bool isCancelled() const { return m_state->cancelled; }
    void cancel() {
        if (m_state->cancelled) return;
        m_state->cancelled = true;
        auto handlers = std::move(m_state->handlers);
        for (auto &[id, h] : handlers) h();
    }
    // Runs `handler` on cancellation (at once if already cancelled) while the Subscription lives.
    [[nodiscard]] Subscription onCancel(std::function<void()> handler) const {
        if (m_state->cancelled) {
            handler();
            return {};
        }
        const int id = ++m_state->nextId;
        m_state->handlers.emplace(id, std::move(handler));
        std::weak_ptr<State> weak = m_state;
        return Subscription([weak, id] {
            if (auto s = weak.lock()) s->handlers.erase(id);
        });
    }

private:
    struct State {
        bool cancelled = false;
        int nextId = 0;
        std::map<int, std::function<void()>> handlers;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// ---- workers ------------------------------------------------------------------------------------

// Runs fn on a thread pool (Qt's global one unless another is given); its input must be captured
// by copy and its result is returned by copy. Exceptions thrown by fn reach the awaiting coroutine.
// The result comes back through a QPromise, whose result store the detector sees locked on both
// sides (startOnPool covers the way there).
template <typename Fn>
auto runInWorker(Fn fn, QThreadPool *pool = nullptr) -> QCoro::Task<std::invoke_result_t<Fn>> {
    using R = std::invoke_result_t<Fn>;
    struct Outcome {
        std::optional<R> value;
        std::exception_ptr error;
    };
    auto promise = std::make_shared<QPromise<std::shared_ptr<Outcome>>>();
    QFuture<std::shared_ptr<Outcome>> future = promise->future();
    promise->start();
    // std::function copies what it holds; fn may only move.
    startOnPool(pool, [promise, fn = std::make_shared<Fn>(std::move(fn))] {
        auto out = std::make_shared<Outcome>();
        try {
            out->value.emplace((*fn)());
        } catch (...) {
            out->error = std::current_exception();
        }
        promise->addResult(std::move(out));
        promise->finish();
    });
    // A worker quicker than the await below would hand its result over in the caller's own turn
    // of the event loop, before anything the caller shows for the wait is seen: the result always
    // comes on a later turn, whichever finishes first.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    auto out = co_await future;
    if (out->error) std::rethrow_exception(out->error);
    co_return std::move(*out->value);
}

}  // namespace brevlin
