/*
 * Keeps one lifecycle state for the process, fed by the tracked window's visibility and the
 * application's quit signal. Both go through moveTo, which emits stateChanged for each step.
 */
#include "app/frame/lifecycle/AppLifecycle.h"

#include <QCoreApplication>

namespace brevlin {

AppLifecycle &AppLifecycle::instance() {
    static AppLifecycle *lifecycle = new AppLifecycle;  // lives as long as the process
    return *lifecycle;
}

void AppLifecycle::moveTo(AppLifecycleState target) {
    // The first state is taken directly, with no steps before it.
    if (!m_state) {
        m_state = target;
        emit stateChanged(target);
        return;
    }
    // Detached is final until a reset, and is entered in one jump from any state.
    if (*m_state == AppLifecycleState::detached) return;
    if (target == AppLifecycleState::detached) {
        m_state = target;
        emit stateChanged(target);
        return;
    }
    // Relies on the enumerator order: from resumed (0) to paused (3) it emits inactive, hidden,
    // paused.
    while (*m_state != target) {
        const int step = int(target) > int(*m_state) ? 1 : -1;
        m_state = AppLifecycleState(int(*m_state) + step);
        emit stateChanged(*m_state);
        if (!m_state) return;  // a listener reset the lifecycle
    }
}

void AppLifecycle::trackWindow(QWindow *window) {
    disconnect(m_windowConnection);
    m_window = window;
    if (!window) return;
    m_windowConnection = connect(window, &QWindow::visibilityChanged, this, &AppLifecycle::followWindow);
    // Connected once, however many windows are tracked.
    if (!m_quitHooked && QCoreApplication::instance()) {
        m_quitHooked = true;
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                [this] { moveTo(AppLifecycleState::detached); });
    }
    // The signal reports only later changes, so the present visibility is read now.
    followWindow();
}

void AppLifecycle::followWindow() {
    if (!m_window) return;
    const auto v = m_window->visibility();
    const bool shown = v != QWindow::Hidden && v != QWindow::Minimized;
    moveTo(shown ? AppLifecycleState::resumed : AppLifecycleState::paused);
}

void AppLifecycle::TEST_reset() {
    disconnect(m_windowConnection);
    m_window = nullptr;
    m_state.reset();
}

}  // namespace brevlin
