#pragma once
// The program's one coroutine mutex: asynchronous operations that take turns, one at a time, in
// the order they asked for their turn.
//
//     auto turn = co_await m_queue.acquire();   // the turn ends when `turn` goes, thrown or not
//
// - The place in the queue is taken when acquire() is awaited, before any suspension.
// - An operation starts once the one before it has ended, whether that one succeeded or failed.
//   When nothing is ahead it runs at once, without a trip through the event loop.
// - Waiters are resumed from the event loop, never from inside the end of a turn, so an
//   operation never runs inside the one before it.
// - Turns and waiters share the queue's state: a queue that goes first leaves them sound.
// UI thread only.

#include "app/core/Async.h"

#include <coroutine>
#include <deque>
#include <memory>
#include <utility>

namespace brevlin {

class SerialQueue {
    struct State {
        bool busy = false;
        std::deque<std::coroutine_handle<>> waiters;
    };

public:
    class Turn {
    public:
        Turn() = default;
        Turn(Turn &&o) noexcept = default;
        Turn &operator=(Turn &&o) noexcept {
            if (this != &o) {
                end();
                m_state = std::move(o.m_state);
            }
            return *this;
        }
        Turn(const Turn &) = delete;
        Turn &operator=(const Turn &) = delete;
        ~Turn() { end(); }

        // Hands the queue on now instead of when the turn goes.
        void end() {
            if (auto state = std::exchange(m_state, nullptr)) handOn(*state);
        }

    private:
        friend class SerialQueue;
        explicit Turn(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        std::shared_ptr<State> m_state;
    };

    struct Acquire {
        std::shared_ptr<State> state;
        bool await_ready() noexcept {
            if (state->busy) return false;
            state->busy = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> h) { state->waiters.push_back(h); }
        Turn await_resume() noexcept { return Turn(std::move(state)); }
    };

    [[nodiscard]] Acquire acquire() { return Acquire{m_state}; }
    bool isIdle() const { return !m_state->busy; }

private:
    static void handOn(State &state) {
        if (state.waiters.empty()) {
            state.busy = false;
            return;
        }
        // The turn passes straight to the next waiter; the queue stays busy in between.
        const auto next = state.waiters.front();
        state.waiters.pop_front();
        resumeFromEventLoop(next);
    }

    std::shared_ptr<State> m_state = std::make_shared<State>();
};

}  // namespace brevlin
