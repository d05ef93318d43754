import QtQuick
import Brevlin.Frame
import Brevlin.Collections

// What the home page shows while its catalogue loads: the side panel's bars (when the width
// has a side panel) beside a grid of 18 poster blocks (2:3) with the catalogue's column count.
Item {
    id: root
    readonly property int panelWidth: CatalogLayout.sidePanelWidth(root.width)
    readonly property int columns: CatalogLayout.posterColumns(root.width - root.panelWidth - 48)
    readonly property real cellWidth: (grid.width - 48 - (root.columns - 1) * 16) / root.columns

    SidePanelPlaceholder {
        objectName: "sidePanelPlaceholder"
        visible: root.panelWidth > 0
        width: root.panelWidth
        height: parent.height
    }
    ShimmerSweep {
        id: grid
        objectName: "gridPlaceholder"
        anchors { left: parent.left; leftMargin: root.panelWidth; right: parent.right; top: parent.top; bottom: parent.bottom }
        clip: true
        Grid {
            x: 24
            y: 24
            columns: root.columns
            rowSpacing: 16
            columnSpacing: 16
            Repeater {
                model: 18
                SkeletonBlock {
                    objectName: "gridPlaceholderTile"
                    width: root.cellWidth
                    height: root.cellWidth * 3 / 2
                }
            }
        }
    }
}
