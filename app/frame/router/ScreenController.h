#pragma once
// The base of page controllers: one per page, made when the page is built and disposed with it.
// It keeps the logger and the router, the page's item and argument record, and three flags:
// isMounted (the page is started and not yet disposed, whatever the window does), isActive (also
// the program is in the foreground) and isVisible (the page is the one the user sees). What the
// user started on a page (a selection, a save) finishes while the page is mounted: a minimised
// window makes the page inactive, not gone. ControllerScreen drives the hooks; subclasses
// override them and call the base first in onStart and last in onDispose. UI thread only.
//
// The router is held without owning it: the router's pages own their controllers, so a
// controller that owned the router would keep router and pages alive for ever. Whoever made the
// router (the registry, for the program's) keeps it while its pages live.

#include "app/core/AppLogger.h"
#include "app/core/ServiceLocator.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>
#include <any>
#include <memory>

namespace brevlin {

class AppRouter;

class ScreenController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the route table")
    Q_PROPERTY(bool isActive READ isActive NOTIFY activeChanged)
    Q_PROPERTY(bool isVisible READ isVisible NOTIFY visibleChanged)
public:
    // Resolves the AppLogger and the AppRouter from the registry.
    explicit ScreenController(ServiceLocator &registry = locator());
    ScreenController(std::shared_ptr<const AppLogger> logger, std::shared_ptr<AppRouter> router);
    ~ScreenController() override;

    virtual void onStart() {
        m_mounted = true;
        setActive(true);
    }
    virtual void onReady() {}
    virtual void onResume() {}
    virtual void onClose() {}
    virtual void onDispose() {
        m_mounted = false;
        setActive(false);
    }

    bool isMounted() const { return m_mounted; }
    bool isActive() const { return m_active; }
    bool isVisible() const { return m_visible; }
    void setActive(bool active);
    void setVisible(bool visible);
    // Pushes a route over this page while the page is active (a page's plain navigation entries).
    Q_INVOKABLE void openRoute(const QString &name);

    QQuickItem *context() const { return m_context; }
    void setContext(QQuickItem *item) { m_context = item; }
    const std::any &params() const { return m_params; }
    void setParams(std::any params) { m_params = std::move(params); }

    const AppLogger &logger() const { return *m_logger; }
    AppRouter &router() const { return *m_router.lock(); }

signals:
    void activeChanged();
    void visibleChanged();

private:
    std::shared_ptr<const AppLogger> m_logger;
    std::weak_ptr<AppRouter> m_router;
    QPointer<QQuickItem> m_context;
    std::any m_params;
    bool m_mounted = false;
    bool m_active = false;
    bool m_visible = false;
};

}  // namespace brevlin
