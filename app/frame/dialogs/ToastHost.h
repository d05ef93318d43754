#pragma once
// The toast host: the transient message at the bottom of the window. Showing a toast drops
// every toast still waiting and removes the visible one at once (no exit animation), then shows
// the new one; a toast closes by itself after its duration (4 s unless told otherwise), or
// through its close icon or its action.
//
// Threads: UI thread. Timers run on the injected Clock.

#include "app/core/Async.h"
#include "app/core/Clock.h"

#include <QColor>
#include <QObject>
#include <QQmlEngine>
#include <QVariantMap>
#include <chrono>
#include <functional>
#include <memory>

namespace brevlin {

struct Toast {
    QVariantMap message;     // keyText(...) or plainText(...)
    QVariantMap actionLabel; // empty: no action
    std::function<void()> action;
    std::chrono::milliseconds duration{4000};
    QColor background;       // invalid: the toast layer's own surface colour
    bool floating = false;   // floating, else fixed at the bottom edge
    bool showCloseIcon = true;
};

enum class ToastClosedBy { timeout, closeIcon, action, replaced, hostGone };

// Completes when the toast closes.
class ToastHandle {
public:
    ToastHandle() = default;
    QCoro::Task<ToastClosedBy> closed() const;
    int id() const { return m_id; }

private:
    friend class ToastHost;
    struct State {
        Completion done;
        ToastClosedBy reason = ToastClosedBy::timeout;
    };
    int m_id = 0;
    std::shared_ptr<State> m_state;
};

// buildToast: the toast record with the fixed parts (close icon, hard-edge clipping).
Toast buildToast(QVariantMap message, std::chrono::milliseconds duration = std::chrono::seconds(4),
                 QColor background = {}, bool floating = false);

class ToastHost : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the process's ToastHost is handed to the root")
    // {"id", "message", "actionLabel", "background", "floating", "closeIcon"}; empty when none shows.
    Q_PROPERTY(QVariantMap current READ current NOTIFY currentChanged)

public:
    explicit ToastHost(std::shared_ptr<Clock> clock = systemClock(), QObject *parent = nullptr);
    ~ToastHost() override;

    // showToast: replaces whatever is shown or waiting.
    ToastHandle showToast(Toast toast);
    // replaceCurrentToast, the step showToast takes.
    ToastHandle replaceCurrentToast(Toast toast);
    // Queues behind the visible toast instead of replacing it; a later showToast drops it.
    ToastHandle enqueue(Toast toast);

    QVariantMap current() const;
    bool isShowing() const { return bool(m_visible); }
    size_t queued() const { return m_queue.size(); }

    Q_INVOKABLE void closeIconTapped();
    Q_INVOKABLE void actionTapped();

signals:
    void currentChanged();

private:
    struct Entry {
        Toast toast;
        ToastHandle handle;
    };
    ToastHandle makeHandle();
    void closeVisible(ToastClosedBy reason);
    void showNext();

    std::shared_ptr<Clock> m_clock;
    std::optional<Entry> m_visible;
    std::vector<Entry> m_queue;
    std::unique_ptr<TimerHandle> m_timer;
    int m_nextId = 0;
};

}  // namespace brevlin
