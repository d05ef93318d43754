import QtQuick
import Brevlin.Frame
import Brevlin.Browse

// What a catalogue tab shows while its catalogue loads: the side panel's bars (from 900 wide)
// beside the skeleton grid.
Row {
    id: root
    readonly property int panelWidth: CatalogueLayout.sidePanelWidth(root.width)

    Rectangle {
        visible: root.panelWidth > 0
        width: root.panelWidth
        height: root.height
        color: Theme.app.backgroundDeep
        Column {
            x: 16
            y: 16
            spacing: 14
            Repeater {
                model: 9
                SkeletonBlock { width: root.panelWidth - 32; height: 20 }
            }
        }
    }
    SkeletonPosterGrid {
        width: root.width - root.panelWidth
        height: root.height
        columns: CatalogueLayout.columns(width - 48, true)
    }
}
