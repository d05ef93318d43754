#pragma once
// The base of every page: a Qt Quick item bound to its RoutePage and the page's ScreenController.
// It runs the screen lifecycle in a fixed order:
//   creation   context and params to the controller; isActive and isVisible true; onStart of the
//              page, then of the controller; lifecycle listening; after the first frame the
//              controller's onReady and the page's becameVisible.
//   lifecycle  resumed: isActive true, isVisible true unless another page covers this one, then
//              onResume of the page and of the controller; inactive: isActive false; paused:
//              onPause, then isActive false; detached: onClose of the page and of the controller.
//   visibility covered by a newer page: becameHidden, isVisible false; uncovered: becameVisible,
//              isVisible true.
//   removal    lifecycle listening ends, the controller's onDispose, the page's onStop, then
//              becameHidden when it was visible.
// QML pages react through the signals; C++ pages may override the hooks. A back request is
// refused while the controller is not active; otherwise onBackRequest decides (backAllowed).

#include "app/core/Async.h"
#include "app/frame/lifecycle/AppLifecycle.h"
#include "app/frame/router/RoutePage.h"
#include "app/frame/router/ScreenController.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace brevlin {

class ControllerScreen : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(brevlin::RoutePage *page READ page WRITE setPage NOTIFY pageChanged)
    Q_PROPERTY(brevlin::ScreenController *controller READ controller NOTIFY pageChanged)
    Q_PROPERTY(bool backAllowed MEMBER m_backAllowed NOTIFY backAllowedChanged)
public:
    explicit ControllerScreen(QQuickItem *parent = nullptr);
    ~ControllerScreen() override;

    RoutePage *page() const { return m_page; }
    void setPage(RoutePage *page);
    ScreenController *controller() const;

    // Called by the page while it is on the router's stack.
    void setCovered(bool covered);
    void handleRemoval();
    QCoro::Task<bool> backRequestGuard();

    // "0x" and the identity hash in hexadecimal, 8 digits.
    QString identityTag() const;

signals:
    void pageChanged();
    void backAllowedChanged();
    void started();
    void resumed();
    void paused();
    void stopped();
    void closed();
    void becameVisible();
    void becameHidden();

protected:
    void componentComplete() override;

    virtual void onStart();
    virtual void onResume();
    virtual void onPause();
    virtual void onStop();
    virtual void onClose();
    virtual void onBecameVisible();
    virtual void onBecameHidden();
    virtual QCoro::Task<bool> onBackRequest();

private:
    void devLog(const char *hook) const;
    void maybeCreate();
    void onLifecycle(AppLifecycleState state);
    void afterFirstFrame();
    void showVisible(bool visible);

    QPointer<RoutePage> m_page;
    QMetaObject::Connection m_lifecycle;
    bool m_backAllowed = true;
    bool m_completed = false;
    bool m_created = false;
    bool m_removed = false;
    bool m_firstFrameSeen = false;
    bool m_shownVisible = false;
};

// True when the item with the keyboard focus is a text-entry field.
bool isTextEntryFocused();

}  // namespace brevlin
