#pragma once
// One page on the router's stack: the route's name, the screen that shows it, its controller and
// the link to the screen element once the view has made it. The router owns the page while it is
// on the stack; a removed page lives on until its screen element is gone.

#include "app/core/Async.h"
#include "app/frame/router/ScreenController.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <memory>

namespace brevlin {

class ControllerScreen;

class RoutePage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the router")
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QUrl screenUrl READ screenUrl CONSTANT)
    Q_PROPERTY(QString errorText READ errorText CONSTANT)
    Q_PROPERTY(brevlin::ScreenController *controller READ controller CONSTANT)
    Q_PROPERTY(int enterDuration READ enterDurationMs CONSTANT)
    Q_PROPERTY(int exitDuration READ exitDurationMs CONSTANT)
public:
    RoutePage(QString name, QUrl component, std::shared_ptr<ScreenController> controller, QString errorText,
              std::chrono::milliseconds enter, std::chrono::milliseconds exit, QObject *parent);
    ~RoutePage() override;

    const QString &name() const { return m_name; }
    // The route's screen, or the empty page when the build failed.
    QUrl screenUrl() const;
    const QString &errorText() const { return m_errorText; }
    ScreenController *controller() const { return m_controller.get(); }
    std::chrono::milliseconds enterDuration() const { return m_enter; }
    int enterDurationMs() const { return int(m_enter.count()); }
    int exitDurationMs() const { return int(m_exit.count()); }

    // The screen element showing this page (set by ControllerScreen when it is created).
    void attachScreen(ControllerScreen *screen);
    void screenGone();
    ControllerScreen *screen() const { return m_screen; }

    bool isCovered() const { return m_covered; }
    void setCovered(bool covered);
    bool isRemoved() const { return m_removed; }
    // Runs the screen's removal, completes the waiters of the push and schedules deletion.
    void remove(QVariant result);

    // The answer to a back request (refused while the controller is not active).
    QCoro::Task<bool> backRequestGuard();

    const Completion &popped() const { return m_popped; }
    const QVariant &result() const { return m_result; }

private:
    QString m_name;
    QUrl m_component;
    std::shared_ptr<ScreenController> m_controller;
    QString m_errorText;
    std::chrono::milliseconds m_enter;
    std::chrono::milliseconds m_exit;
    ControllerScreen *m_screen = nullptr;  // cleared by screenGone() when the element goes
    bool m_screenAttached = false;
    bool m_covered = false;
    bool m_removed = false;
    QVariant m_result;
    Completion m_popped;
};

}  // namespace brevlin
