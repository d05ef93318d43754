#pragma once
// Splitting one piece of CPU work across threads, from any thread, pool tasks included.
//
// A blocking map on Qt's global pool waits for pieces queued to that same pool: called from a
// task of the pool (runInWorker), it deadlocks once every thread of the pool waits like it, which
// on a two-core machine is two lists decoded at once. Here the calling thread takes pieces
// itself and only ever waits for pieces already running; the helpers come from a pool of their
// own whose threads never wait on anything, so a helper that starts late finds nothing left.

#include <QtGlobal>

#include <functional>

namespace brevlin {

using PieceWork = std::function<void(qsizetype)>;

// The threads worth using for one piece of work on this machine (the caller included).
int pieceThreads();

// Calls work(i) once for every i in [0, count), on the calling thread and on up to threads - 1
// helpers; returns when every call has returned. REQUIRES: work does not throw.
void forEachPiece(qsizetype count, int threads, const PieceWork &work);

// The same, with state of each thread's own: makeWork runs once on each thread that takes a
// piece (a late helper that finds nothing left costs nothing), and its work takes that thread's
// pieces.
void forEachPieceWith(qsizetype count, int threads, const std::function<PieceWork()> &makeWork);

}  // namespace brevlin
