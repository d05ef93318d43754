import QtQuick
import Brevlin.Frame
import Brevlin.Player

// The control overlay: the two scrims, the top bar, the transport row in the centre, the seek
// bar (not for live), the live badge and the volume control.
Item {
    id: root
    required property PlayerPage player
    objectName: "controlsOverlay"

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 160
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.87) }
            GradientStop { position: 1; color: "transparent" }
        }
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 160
        gradient: Gradient {
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.87) }
        }
    }
    PlayerTopBar {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 8
        player: root.player
    }
    PlayerControlsBar {
        anchors.centerIn: parent
        player: root.player
    }
    PlayerSeekBar {
        objectName: "seekBar"
        visible: !root.player.isLive
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.bottomMargin: 8
        player: root.player
    }
    PlayerLiveBar {
        objectName: "liveBar"
        visible: root.player.showLiveBar
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        onActivated: root.player.reconnectToLiveEdge()
    }
    VolumeControl {
        objectName: "volumeControl"
        anchors.left: parent.left
        anchors.leftMargin: 8
        anchors.bottom: parent.bottom
        anchors.bottomMargin: root.player.isLive ? 12 : 58
        player: root.player
    }
}
