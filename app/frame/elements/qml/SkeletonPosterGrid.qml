import QtQuick
import Brevlin.Frame

// Nine poster-shaped blocks that glow while a catalogue loads; never scrolls.
ShimmerSweep {
    id: root
    property int columns: 3
    readonly property real cellWidth: (width - 48 - (root.columns - 1) * 16) / root.columns

    Grid {
        objectName: "skeletonGrid"
        x: 24
        y: 24
        columns: root.columns
        rowSpacing: 16
        columnSpacing: 16
        Repeater {
            model: 9
            SkeletonBlock {
                objectName: "skeletonBlock"
                width: root.cellWidth
                height: root.cellWidth * 3 / 2
                radius: 6
            }
        }
    }
}
