#pragma once
// Starting work on a QThreadPool so that a race detector follows the hand-over.
//
// A pool hands a task to its thread under Qt's own lock, and a Qt that is not built with
// ThreadSanitizer takes that lock where the detector cannot see it (on Linux its mutexes are
// futexes, not pthread calls): everything the starting thread wrote for the task would look
// unordered with the task's reads of it. startOnPool tells the detector about the hand-over that
// the pool makes; in other builds it is QThreadPool::start.

#include <functional>

class QThreadPool;

namespace brevlin {

// Runs work once on a thread of pool (Qt's global pool when null) and destroys it there. Everything
// the caller did before the call happens before work runs. REQUIRES: work does not throw.
void startOnPool(QThreadPool *pool, std::function<void()> work);

}  // namespace brevlin
