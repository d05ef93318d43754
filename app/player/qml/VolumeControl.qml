import QtQuick
import Brevlin.Frame
import Brevlin.Player

// The mute button; the slider slides out to 96 while the pointer is over the control.
Row {
    id: root
    required property PlayerPage player
    readonly property bool hovered: hover.hovered
    spacing: 4

    HoverHandler { id: hover }

    PlayerIconButton {
        objectName: "muteButton"
        anchors.verticalCenter: parent.verticalCenter
        size: 24
        icon: root.player.volume === 0 ? "volume_off" : (root.player.volume < 50 ? "volume_down" : "volume_up")
        tooltipKey: "player_volume"
        onActivated: root.player.toggleMute()
    }
    Item {
        objectName: "volumeSliderBox"
        anchors.verticalCenter: parent.verticalCenter
        width: root.hovered ? 96 : 0
        height: 32
        clip: true
        Behavior on width { NumberAnimation { duration: 160; easing.type: Easing.OutCubic } }
        ThemeSlider {
            objectName: "volumeSlider"
            trackColor: Qt.rgba(1, 1, 1, 0.3)
            width: 96
            anchors.verticalCenter: parent.verticalCenter
            from: 0
            to: 100
            value: Math.max(0, Math.min(100, root.player.volume))
            onMoved: root.player.setVolume(Math.round(value))
        }
    }
}
