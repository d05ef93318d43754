#pragma once
// The application's lifecycle as screens see it: resumed (the window is shown and not
// minimised), inactive, hidden, paused (minimised or hidden) and detached (the program is
// ending). On a desktop, losing keyboard focus to another window keeps the program resumed.
// Moving between resumed and paused passes through inactive and hidden, one notification each,
// so every listener sees the same ordered steps. One instance for the process; UI thread only.

#include <QObject>
#include <QPointer>
#include <QWindow>
#include <optional>

namespace brevlin {

enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };

class AppLifecycle : public QObject {
    Q_OBJECT
public:
    static AppLifecycle &instance();

    // None until a window is tracked or a state is set.
    std::optional<AppLifecycleState> state() const { return m_state; }
    // Steps through the states between the current one and `target`.
    void moveTo(AppLifecycleState target);
    // Follows the window's visibility: shown → resumed, minimised or hidden → paused.
    void trackWindow(QWindow *window);

    void TEST_reset();

signals:
    void stateChanged(brevlin::AppLifecycleState state);

private:
    void followWindow();
    std::optional<AppLifecycleState> m_state;
    QPointer<QWindow> m_window;
    QMetaObject::Connection m_windowConnection;
    bool m_quitHooked = false;
};

}  // namespace brevlin
