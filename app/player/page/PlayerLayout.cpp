/*
 * Computes the player's rectangles from window sizes alone. For the mini player, the size comes
 * first, then the area for its top-left corner, then a point clamped or snapped into that area.
 */
#include "app/player/page/PlayerLayout.h"

#include <algorithm>

namespace brevlin {

PlayerSplit splitLayout(QSizeF window, bool splitAllowed, double topPadding) {
    const double w = window.width(), h = window.height();
    if (!splitAllowed || h <= w || h < 480) return {QRectF(0, 0, w, h), std::nullopt};
    // The half-height limit matters for nearly square windows: 900 x 1000 gives min(506.25, 500) =
    // 500.
    const double videoHeight = std::min(w / (16.0 / 9.0), h / 2);
    const double panelTop = topPadding + videoHeight;
    return {QRectF(0, topPadding, w, videoHeight), QRectF(0, panelTop, w, std::max(0.0, h - panelTop))};
}

QSizeF miniPlayerSize(QSizeF window) {
    // A 1920 x 1080 window gives 540, limited to 320, so the size is 320 x 180.
    const double width = std::clamp(std::min(window.width(), window.height()) * 0.5, 160.0, 320.0);
    return {width, width / (16.0 / 9.0)};
}

QRectF miniPlayerArea(QSizeF window, QMarginsF insets, QSizeF size) {
    const double left = insets.left() + 12, top = insets.top() + 12;
    // Never less than left, since std::clamp in clampIntoArea needs ordered bounds; a tiny window
    // leaves a single point.
    const double right = std::max(left, window.width() - insets.right() - 12 - size.width());
    const double bottom = std::max(top, window.height() - insets.bottom() - 64 - 12 - size.height());
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

QPointF clampIntoArea(const QRectF &area, QPointF point) {
    return {std::clamp(point.x(), area.left(), area.right()), std::clamp(point.y(), area.top(), area.bottom())};
}

QRectF miniPlayerRect(const QRectF &area, QSizeF size, std::optional<QPointF> position) {
    return QRectF(clampIntoArea(area, position.value_or(area.bottomRight())), size);
}

QPointF snapMiniPlayer(const QRectF &area, QPointF dropped) {
    const QPointF p = clampIntoArea(area, dropped);
    const bool left = p.x() - area.left() < area.right() - p.x();
    return {left ? area.left() : area.right(), p.y()};
}

}  // namespace brevlin
