/*
 * Moves a minimised player page between the mini player and the "player" route, and keeps the mini
 * player's place. A held page leaves by expand, which hands the same object to the route, or by
 * releaseActivePlayer, which openPlayer awaits before its push. Both empty the holder before they
 * announce the change.
 */
#include "app/player/page/PlayerHost.h"

#include "app/frame/router/AppRouter.h"
#include "app/frame/router/RouteNames.h"
#include "app/player/page/PlayerLayout.h"
#include "app/player/page/PlayerPage.h"

#include <QCoro/QCoroTimer>
#include <QPointer>

namespace brevlin {

PlayerHost::PlayerHost(std::shared_ptr<AppRouter> router) : m_router(std::move(router)) {}

PlayerHost::~PlayerHost() = default;

void PlayerHost::hold(std::shared_ptr<PlayerPage> page, std::optional<QRectF> startRect) {
    m_minimised = std::move(page);
    m_startRect = startRect;
    emit changed();
}

bool PlayerHost::expand() {
    auto router = m_router.lock();
    if (!m_minimised || !router || !router->hasNavigator()) return false;
    auto page = std::exchange(m_minimised, nullptr);
    m_startRect.reset();
    emit changed();
    page->setMinimised(false);
    const PlayerPageParams params = page->pageParams() ? *page->pageParams() : PlayerPageParams{};
    // Set before the push so that the route's builder can collect the page through takeExpanding.
    m_expanding = page;
    router->pushNamed(routes::player, params, true);
    // A push the router refused leaves nothing to adopt.
    m_expanding.reset();
    return true;
}

QCoro::Task<void> PlayerHost::releaseActivePlayer() {
    if (!m_minimised) co_return;
    auto page = std::exchange(m_minimised, nullptr);
    m_startRect.reset();
    // Announced before the release, so listeners already see no held page while the local pointer
    // keeps it alive.
    emit changed();
    page->releaseMinimised();
    QPointer self(this);
    co_await QCoro::sleepFor(std::chrono::milliseconds(16));
}

QCoro::Task<void> PlayerHost::openPlayer(PlayerPageParams params) {
    QPointer self(this);
    co_await releaseActivePlayer();
    // The host may have been destroyed during the frame's wait.
    if (!self) co_return;
    // The push completes when the player is popped again; nobody waits for that here.
    if (auto router = m_router.lock()) router->pushNamed(routes::player, std::move(params));
}

void PlayerHost::closeMinimised() {
    if (m_minimised) m_minimised->closeMinimizedPlayer();
}

QRectF PlayerHost::restingRect(QSizeF window, QMarginsF insets) const {
    const QSizeF size = miniPlayerSize(window);
    return miniPlayerRect(miniPlayerArea(window, insets, size), size, m_miniPosition);
}

QPointF PlayerHost::dragTo(QPointF topLeft, QSizeF window, QMarginsF insets) const {
    return clampIntoArea(miniPlayerArea(window, insets, miniPlayerSize(window)), topLeft);
}

void PlayerHost::drop(QPointF topLeft, QSizeF window, QMarginsF insets) {
    m_miniPosition = snapMiniPlayer(miniPlayerArea(window, insets, miniPlayerSize(window)), topLeft);
    // Counts up even when the drop snaps to the same point, so a binding on the serial still
    // re-evaluates and the view returns to its resting place.
    ++m_positionSerial;
    emit positionChanged();
}

}  // namespace brevlin
