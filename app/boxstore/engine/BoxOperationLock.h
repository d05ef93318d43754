#pragma once
// The queue of one box's file operations: writes and the exclusive operations (compaction,
// clear, close, delete) share one order. An operation starts once the one requested before it
// has finished, whether that one succeeded or failed; when nothing is ahead it runs at once.
//
//     auto turn = co_await m_queue.acquire();   // releases when the operation ends, thrown or not

#include "app/core/SerialQueue.h"

namespace brevlin::tarn {

using BoxOperationLock = SerialQueue;

}  // namespace brevlin::tarn
