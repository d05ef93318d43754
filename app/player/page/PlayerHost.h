#pragma once
// The app-wide holder of a minimised player (TV flavour; the desktop never minimises): the page
// that the mini player shows, where its video sat when it was minimised, and where the user
// dragged the mini player. Expanding gives the same page back to the "player" route; opening any
// other player first releases the held one.
//
// Threads: UI thread. Lifetime: a lazy singleton of the registry, for the process; it owns the
// held page until it is expanded or released.

#include "app/core/Async.h"
#include "app/frame/router/RouteParams.h"
#include "app/player/page/PlayerPage.h"

#include <QMarginsF>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

namespace brevlin {

class AppRouter;

class PlayerHost : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("From the service registry")
    Q_PROPERTY(brevlin::PlayerPage *minimised READ minimisedPage NOTIFY changed)
    Q_PROPERTY(bool hasStartRect READ hasStartRect NOTIFY changed)
    Q_PROPERTY(QRectF startRect READ startRectValue NOTIFY changed)
    Q_PROPERTY(int positionSerial READ positionSerial NOTIFY positionChanged)
public:
    explicit PlayerHost(std::shared_ptr<AppRouter> router);
    ~PlayerHost() override;

    void hold(std::shared_ptr<PlayerPage> page, std::optional<QRectF> startRect);
    // A tap on the mini player: false when no page is held or the navigator is gone.
    Q_INVOKABLE bool expand();
    // The page an expand hands back, taken once by the "player" route's builder.
    std::shared_ptr<PlayerPage> takeExpanding() { return std::exchange(m_expanding, nullptr); }
    // Before any new player opens: the held page lets its player go, then one frame passes.
    QCoro::Task<void> releaseActivePlayer();
    // Releases the held player, then pushes "player" with the params (completes once pushed).
    QCoro::Task<void> openPlayer(PlayerPageParams params);
    // The mini player's close button.
    Q_INVOKABLE void closeMinimised();

    PlayerPage *minimisedPage() const { return m_minimised.get(); }
    bool hasStartRect() const { return m_startRect.has_value(); }
    QRectF startRectValue() const { return m_startRect.value_or(QRectF()); }
    std::optional<QPointF> miniPosition() const { return m_miniPosition; }
    int positionSerial() const { return m_positionSerial; }

    // The mini player's place in a window with these safe-area insets: at rest, while dragged
    // (clamped into its area) and after a drop (snapped to a side, then kept as its position).
    Q_INVOKABLE QRectF restingRect(QSizeF window, QMarginsF insets = {}) const;
    Q_INVOKABLE QPointF dragTo(QPointF topLeft, QSizeF window, QMarginsF insets = {}) const;
    Q_INVOKABLE void drop(QPointF topLeft, QSizeF window, QMarginsF insets = {});

signals:
    void changed();
    void positionChanged();

private:
    std::weak_ptr<AppRouter> m_router;
    std::shared_ptr<PlayerPage> m_minimised;
    std::shared_ptr<PlayerPage> m_expanding;
    std::optional<QRectF> m_startRect;
    std::optional<QPointF> m_miniPosition;
    int m_positionSerial = 0;
};

}  // namespace brevlin
