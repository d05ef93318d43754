#pragma once
// Where the player's pieces sit in the window: the split of a tall window into the video and the
// list panel (never on the desktop), and the mini player's size, the area its top-left corner may
// move in, its resting place and the side a drag snaps to. Pure functions of window sizes.

#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <optional>

namespace brevlin {

struct PlayerSplit {
    QRectF video;
    std::optional<QRectF> panel;  // the list panel's place, only in the split layout
    bool operator==(const PlayerSplit &) const = default;
};

// With the split allowed, a window taller than wide and at least 480 high shows the video at full
// width under the top padding, min(width / (16/9), height / 2) high, and the list panel below it;
// otherwise the video fills the window.
PlayerSplit splitLayout(QSizeF window, bool splitAllowed, double topPadding = 0);

// The mini player: its shortest-side-based size (width 160 .. 320, 16:9).
QSizeF miniPlayerSize(QSizeF window);
// The rectangle of positions its top-left corner may take (may be a single point).
QRectF miniPlayerArea(QSizeF window, QMarginsF insets, QSizeF size);
// Where it rests: the chosen position, else the area's bottom-right, clamped into the area.
QRectF miniPlayerRect(const QRectF &area, QSizeF size, std::optional<QPointF> position);
QPointF clampIntoArea(const QRectF &area, QPointF point);
// A released drag: to the left edge when strictly nearer to it, else to the right edge; the
// height stays, clamped.
QPointF snapMiniPlayer(const QRectF &area, QPointF dropped);

}  // namespace brevlin
