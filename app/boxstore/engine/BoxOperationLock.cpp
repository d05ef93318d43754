#include "app/boxstore/engine/BoxOperationLock.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace brevlin::tarn {

namespace {
void resumeLater(std::coroutine_handle<> h) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
}
}  // namespace

void BoxOperationLock::release() {
    if (m_waiters.empty()) {
        m_busy = false;
        return;
    }
    // The turn passes straight to the next waiter; the lock stays busy in between.
    auto next = m_waiters.front();
    m_waiters.pop_front();
    resumeLater(next);
}

void YieldToEventLoop::await_suspend(std::coroutine_handle<> h) { resumeLater(h); }

}  // namespace brevlin::tarn
