import QtQuick
import Brevlin.Frame
import Brevlin.Player

// The seek bar with the position and the duration under it. A drag shows the position under
// the pointer; its end seeks there. Without a known duration it is disabled at 0 of 1.
Column {
    id: root
    required property PlayerPage player
    spacing: 0

    ThemeSlider {
        id: slider
        objectName: "seekSlider"
        trackColor: Qt.rgba(1, 1, 1, 0.3)
        width: root.width
        from: 0
        to: root.player.seekMax > 0 ? root.player.seekMax : 1
        value: root.player.seekValue
        enabled: root.player.seekMax > 0
        stepSize: 1
        onMoved: root.player.scrubTo(Math.round(slider.value))
        onPressedChanged: if (!slider.pressed) root.player.commitScrub()
    }
    Item {
        width: root.width
        height: 18
        PlainText {
            objectName: "positionText"
            anchors.left: parent.left
            text: root.player.positionText
            color: "white"
            font.pixelSize: 13
        }
        PlainText {
            objectName: "durationText"
            anchors.right: parent.right
            text: root.player.durationText
            color: "white"
            font.pixelSize: 13
        }
    }
}
