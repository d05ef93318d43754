/*
 * Shows one toast at a time and tells whoever holds its handle why it closed. A new toast either
 * replaces everything or joins the queue; showNext moves the front entry into m_visible and starts
 * its timer. The timer, the close icon and the action end in closeVisible, which completes the
 * handle and shows the next entry. Entry and caller share one state object, and the reason is
 * written to it before it completes, because closed() reads it on resuming.
 */
#include "app/frame/dialogs/ToastHost.h"

namespace brevlin {

QCoro::Task<ToastClosedBy> ToastHandle::closed() const {
    // The local copy keeps the state alive while the coroutine waits, even if the handle itself is
    // gone. A default-made handle has no state and answers hostGone at once.
    auto state = m_state;
    if (!state) co_return ToastClosedBy::hostGone;
    co_await state->done;
    co_return state->reason;
}

Toast buildToast(QVariantMap message, std::chrono::milliseconds duration, QColor background, bool floating) {
    Toast t;
    t.message = std::move(message);
    t.duration = duration;
    t.background = background;
    t.floating = floating;
    return t;
}

ToastHost::ToastHost(std::shared_ptr<Clock> clock, QObject *parent) : QObject(parent), m_clock(std::move(clock)) {}

ToastHost::~ToastHost() {
    m_timer.reset();
    for (Entry &e : m_queue) {
        e.handle.m_state->reason = ToastClosedBy::hostGone;
        e.handle.m_state->done.complete();
    }
    if (m_visible) {
        m_visible->handle.m_state->reason = ToastClosedBy::hostGone;
        m_visible->handle.m_state->done.complete();
    }
}

ToastHandle ToastHost::makeHandle() {
    ToastHandle h;
    // Counting starts at 1, so 0 stays the id of a default-made handle.
    h.m_id = ++m_nextId;
    h.m_state = std::make_shared<ToastHandle::State>();
    return h;
}

ToastHandle ToastHost::showToast(Toast toast) { return replaceCurrentToast(std::move(toast)); }

ToastHandle ToastHost::replaceCurrentToast(Toast toast) {
    for (Entry &e : m_queue) {
        e.handle.m_state->reason = ToastClosedBy::replaced;
        e.handle.m_state->done.complete();
    }
    m_queue.clear();
    if (m_visible) {
        m_timer.reset();
        m_visible->handle.m_state->reason = ToastClosedBy::replaced;
        m_visible->handle.m_state->done.complete();
        m_visible.reset();
    }
    // With the queue and m_visible both empty, enqueue shows the new toast at once.
    return enqueue(std::move(toast));
}

ToastHandle ToastHost::enqueue(Toast toast) {
    ToastHandle handle = makeHandle();
    m_queue.push_back(Entry{std::move(toast), handle});
    if (!m_visible) showNext();
    return handle;
}

void ToastHost::showNext() {
    if (m_queue.empty()) {
        emit currentChanged();
        return;
    }
    m_visible = std::move(m_queue.front());
    m_queue.erase(m_queue.begin());
    // The duration runs from the moment the toast appears, so time spent in the queue does not
    // count.
    m_timer = m_clock->schedule(m_visible->toast.duration, false, [this] { closeVisible(ToastClosedBy::timeout); });
    emit currentChanged();
}

void ToastHost::closeVisible(ToastClosedBy reason) {
    if (!m_visible) return;
    m_timer.reset();
    Entry closing = std::move(*m_visible);
    m_visible.reset();
    closing.handle.m_state->reason = reason;
    closing.handle.m_state->done.complete();
    showNext();
}

QVariantMap ToastHost::current() const {
    if (!m_visible) return {};
    const Toast &t = m_visible->toast;
    return {{QStringLiteral("id"), m_visible->handle.id()},
            {QStringLiteral("message"), t.message},
            {QStringLiteral("actionLabel"), t.actionLabel},
            {QStringLiteral("background"), t.background},
            {QStringLiteral("floating"), t.floating},
            {QStringLiteral("closeIcon"), t.showCloseIcon}};
}

void ToastHost::closeIconTapped() { closeVisible(ToastClosedBy::closeIcon); }

void ToastHost::actionTapped() {
    if (!m_visible) return;
    // Copied first, because closeVisible clears m_visible or fills it with the next toast.
    auto action = m_visible->toast.action;
    closeVisible(ToastClosedBy::action);
    if (action) action();
}

}  // namespace brevlin
