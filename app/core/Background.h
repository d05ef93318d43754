#pragma once
// Background work gives way to drawing. A cached catalogue is decoded on every core the process
// may use; at their own priority the UI and render threads would queue behind those threads for
// a core and frames would be held. The system lets no unprivileged thread raise its priority
// again, so a lowered thread stays lowered: only threads that serve background work alone (a
// pool of their own, threads of their own) are lowered, never Qt's global pool or the caller.

#include "app/core/Async.h"

class QThreadPool;

namespace brevlin {

// Lowers the calling thread below the UI's and the renderer's priority for the rest of its life;
// after the first call on a thread, a call costs nothing.
void lowerThisThreadForBackground();

// A pool for the work a screen waits for while it draws (a cached catalogue's opening and
// decoding, a large list's sort): as many threads as Qt's own pool, each lowered by the first
// task it runs. Its tasks never wait for one another.
QThreadPool *backgroundPool();

// runInWorker on the background pool, the worker lowered first.
template <typename Fn>
auto runInBackground(Fn fn) -> QCoro::Task<std::invoke_result_t<Fn>> {
    return runInWorker(
        [fn = std::move(fn)]() mutable {
            lowerThisThreadForBackground();
            return fn();
        },
        backgroundPool());
}

}  // namespace brevlin
