#include "app/core/PoolTask.h"

#include <QRunnable>
#include <QThreadPool>

#if defined(__SANITIZE_THREAD__)
#define BREVLIN_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define BREVLIN_THREAD_SANITIZER 1
#endif
#endif

#ifdef BREVLIN_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

namespace brevlin {

namespace {

// The task's own address names the hand-over: the pool thread reaches it without reading anything
// the starting thread wrote, so the detector learns of the order before the task's first read.
class PoolTask final : public QRunnable {
public:
    explicit PoolTask(std::function<void()> work) : m_work(std::move(work)) {}

    void handOver() {
#ifdef BREVLIN_THREAD_SANITIZER
        __tsan_release(this);
#endif
    }

    void run() override {
#ifdef BREVLIN_THREAD_SANITIZER
        __tsan_acquire(this);
#endif
        m_work();
    }

private:
    std::function<void()> m_work;
};

}  // namespace

void startOnPool(QThreadPool *pool, std::function<void()> work) {
    auto *task = new PoolTask(std::move(work));  // the pool deletes it once it has run
    task->handOver();
    (pool ? pool : QThreadPool::globalInstance())->start(task);
}

}  // namespace brevlin
