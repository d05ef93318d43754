import QtQuick
import Brevlin.Frame
import Brevlin.Player

// The strip along the mini player's top: play/pause, a gap, close.
Item {
    id: root
    required property PlayerPage player
    required property PlayerHost host

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.53) }
            GradientStop { position: 0.5; color: "transparent" }
        }
    }
    PlayerIconButton {
        objectName: "miniPlayPause"
        anchors.left: parent.left
        anchors.top: parent.top
        size: 22
        icon: root.player.playing ? "pause" : "play_arrow"
        tooltipKey: root.player.playing ? "player_pause" : "player_play"
        onActivated: root.player.togglePlayPause()
    }
    PlayerIconButton {
        objectName: "miniClose"
        anchors.right: parent.right
        anchors.top: parent.top
        size: 22
        icon: "close"
        tooltipKey: "player_mini_close"
        onActivated: root.host.closeMinimised()
    }
}
