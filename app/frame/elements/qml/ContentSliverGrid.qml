import QtQuick
import Brevlin.Frame

// A grid of a scrolling page: 24 pixels of inset, 16 between cells, cells of the given aspect
// ratio (width / height) built on demand by the delegate.
GridView {
    id: root
    property int itemCount: 0
    property int columns: 4
    property real aspectRatio: 2 / 3
    readonly property real cellW: (width - 48 - (root.columns - 1) * 16) / root.columns

    leftMargin: 24
    rightMargin: 24
    topMargin: 24
    bottomMargin: 24
    cellWidth: root.cellW + 16
    cellHeight: root.cellW / root.aspectRatio + 16
    model: root.itemCount
    clip: true
}
