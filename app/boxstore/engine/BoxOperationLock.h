#pragma once
// The queue of one box's file operations. An operation starts once the one requested before it
// has finished, whether that one succeeded or failed; when nothing is ahead the operation runs at
// once, without a trip through the event loop. Waiters are resumed from the event loop, never
// from inside release(), so an operation never runs inside the one before it.
//
//     co_await m_queue.acquire();
//     BoxOperationLock::Turn turn(m_queue);   // releases when the operation ends, thrown or not

#include <coroutine>
#include <deque>

namespace brevlin::tarn {

class BoxOperationLock {
public:
    struct Acquire {
        BoxOperationLock &lock;
        bool await_ready() noexcept {
            if (lock.m_busy) return false;
            lock.m_busy = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> h) { lock.m_waiters.push_back(h); }
        void await_resume() noexcept {}
    };
    class Turn {
    public:
        explicit Turn(BoxOperationLock &lock) : m_lock(lock) {}
        ~Turn() { m_lock.release(); }
        Turn(const Turn &) = delete;
        Turn &operator=(const Turn &) = delete;

    private:
        BoxOperationLock &m_lock;
    };

    Acquire acquire() { return Acquire{*this}; }
    bool isIdle() const { return !m_busy; }

private:
    void release();
    bool m_busy = false;
    std::deque<std::coroutine_handle<>> m_waiters;
};

// Suspends the coroutine and resumes it from the event loop (lets queued calls in).
struct YieldToEventLoop {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h);
    void await_resume() const noexcept {}
};

}  // namespace brevlin::tarn
