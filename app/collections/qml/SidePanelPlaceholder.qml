import QtQuick
import Brevlin.Frame

// Nine rounded bars 20 high, one under the other, where the side panel will be.
Column {
    id: root
    spacing: 14
    topPadding: 24
    leftPadding: 16
    rightPadding: 16
    Repeater {
        model: 9
        SkeletonBlock {
            objectName: "sidePanelBar"
            width: root.width - 32
            height: 20
            radius: 10
        }
    }
}
