/*
 * Keeps the activity flags that page bindings watch and lets a page navigate only while it is
 * active, through a router it does not keep alive.
 */
#include "app/frame/router/ScreenController.h"

#include "app/frame/router/AppRouter.h"

namespace brevlin {

ScreenController::ScreenController(ServiceLocator &registry)
    : ScreenController(registry.resolve<AppLogger>(), registry.resolve<AppRouter>()) {}

ScreenController::ScreenController(std::shared_ptr<const AppLogger> logger, std::shared_ptr<AppRouter> router)
    : m_logger(std::move(logger)), m_router(std::move(router)) {}

ScreenController::~ScreenController() = default;

void ScreenController::openRoute(const QString &name) {
    if (!m_active) return;
    // The lock holds the router for the length of the push; once the router has gone, the request
    // is dropped.
    if (auto router = m_router.lock()) router->pushNamed(name);
}

void ScreenController::setActive(bool active) {
    if (m_active == active) return;
    m_active = active;
    emit activeChanged();
}

void ScreenController::setVisible(bool visible) {
    if (m_visible == visible) return;
    m_visible = visible;
    emit visibleChanged();
}

}  // namespace brevlin
