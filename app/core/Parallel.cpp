#include "app/core/Parallel.h"

#include "app/core/Background.h"
#include "app/core/PoolTask.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace brevlin {

namespace {

constexpr int kMaxPieceThreads = 8;

// Every split shares these helpers, so work split at the same time together stays within the
// machine; their tasks only run pieces and never wait.
class PieceHelpers : public QThreadPool {
public:
    PieceHelpers() { setMaxThreadCount(std::max(1, pieceThreads() - 1)); }
};
Q_GLOBAL_STATIC(PieceHelpers, pieceHelpers)

struct Shared {
    const std::function<PieceWork()> *makeWork = nullptr;  // valid while done < count
    qsizetype count = 0;
    std::atomic<qsizetype> next{0};
    std::mutex mutex;
    std::condition_variable allDone;
    qsizetype done = 0;  // guarded by mutex
};

void takePieces(Shared &s) {
    std::optional<PieceWork> work;
    for (qsizetype i; (i = s.next.fetch_add(1)) < s.count;) {
        if (!work) work.emplace((*s.makeWork)());
        (*work)(i);
        std::lock_guard lock(s.mutex);
        if (++s.done == s.count) s.allDone.notify_all();
    }
}

}  // namespace

int pieceThreads() { return std::clamp(QThread::idealThreadCount(), 1, kMaxPieceThreads); }

void forEachPieceWith(qsizetype count, int threads, const std::function<PieceWork()> &makeWork) {
    if (count <= 0) return;
    auto shared = std::make_shared<Shared>();
    shared->makeWork = &makeWork;
    shared->count = count;
    const qsizetype helpers = std::min<qsizetype>(std::max(threads, 1), count) - 1;
    for (qsizetype h = 0; h < helpers; ++h) startOnPool(pieceHelpers(), [shared] {
            lowerThisThreadForBackground();  // the helpers serve background work alone
            takePieces(*shared);
        });
    takePieces(*shared);
    std::unique_lock lock(shared->mutex);
    shared->allDone.wait(lock, [&] { return shared->done == shared->count; });
}

void forEachPiece(qsizetype count, int threads, const PieceWork &work) {
    forEachPieceWith(count, threads, [&work] { return work; });
}

}  // namespace brevlin
