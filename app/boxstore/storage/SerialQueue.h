#pragma once
// A queue of asynchronous operations that run one at a time, in the order they asked for their
// turn. A turn lasts while its handle lives, so an operation that fails or throws still hands
// the queue on. Used for read-modify-write sequences that must not interleave at their awaits.
// UI thread only; the queue must outlive the turns it hands out.

#include "app/core/Async.h"

#include <QCoro/QCoroTask>
#include <memory>

namespace brevlin {

class SerialQueue {
public:
    class Turn {
    public:
        explicit Turn(Completion done) : m_done(std::move(done)) {}
        Turn(const Turn &) = delete;
        Turn &operator=(const Turn &) = delete;
        ~Turn() { m_done.complete(); }

    private:
        Completion m_done;
    };

    SerialQueue() { m_tail.complete(); }

    // Completes once every earlier turn has ended. The place in the queue is taken at the call,
    // before any suspension.
    QCoro::Task<std::unique_ptr<Turn>> turn() {
        Completion previous = m_tail;
        Completion mine;
        m_tail = mine;
        auto handle = std::make_unique<Turn>(mine);
        co_await previous;
        co_return handle;
    }

private:
    Completion m_tail;
};

}  // namespace brevlin
