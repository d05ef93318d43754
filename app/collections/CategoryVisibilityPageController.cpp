/*
 * Relays the shared visibility controller to one page: its stateChanged becomes the page's
 * changed, and the getters read straight through, so the page holds no copy that could go stale.
 */
#include "app/collections/CategoryVisibilityPageController.h"

#include "app/frame/router/AppRouter.h"

namespace brevlin {

CategoryVisibilityPageController::CategoryVisibilityPageController(std::shared_ptr<CategoryVisibilityController> visibility,
                                                                   std::shared_ptr<const AppLogger> logger,
                                                                   std::shared_ptr<AppRouter> router)
    : ScreenController(std::move(logger), std::move(router)), m_visibility(std::move(visibility)) {
    // The shared controller can outlive the page; Qt drops the connection when either object is
    // destroyed.
    connect(m_visibility.get(), &CategoryVisibilityController::stateChanged, this, &CategoryVisibilityPageController::changed);
}

void CategoryVisibilityPageController::onStart() {
    ScreenController::onStart();
    // Not awaited: the outcome arrives through stateChanged.
    m_visibility->load();
}

QString CategoryVisibilityPageController::phase() const {
    if (m_visibility->isLoaded()) return QStringLiteral("ready");
    if (std::holds_alternative<CategoryVisibilityError>(m_visibility->state())) return QStringLiteral("error");
    // Covers the initial state as well as a running load.
    return QStringLiteral("loading");
}

void CategoryVisibilityPageController::setVisible(const QString &categoryId, bool visible) {
    // The type is read at the moment of the switch, so the change applies to the tab selected
    // then.
    m_visibility->setVisibility(categoryId, streamTypeByName(selectedType()), visible);
}

// Like every page's back: a window that is not the active one (the page then reads inactive)
// still takes the user's Escape.
void CategoryVisibilityPageController::back() { router().popIfPossible(); }

}  // namespace brevlin
