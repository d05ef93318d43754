import QtQuick
import Brevlin.Frame
import Brevlin.Player

// Previous, play/pause and next, 24 apart.
Row {
    id: root
    required property PlayerPage player
    spacing: 24

    PlayerIconButton {
        objectName: "previousButton"
        anchors.verticalCenter: parent.verticalCenter
        size: 32
        icon: "skip_previous"
        enabled: root.player.hasPreviousItem
        tooltipKey: root.player.isLive ? "player_previous_channel" : "player_previous"
        onActivated: root.player.previousItem()
    }
    PlayerIconButton {
        objectName: "playPauseButton"
        anchors.verticalCenter: parent.verticalCenter
        size: 44
        icon: root.player.playing ? "pause" : "play_arrow"
        tooltipKey: root.player.playing ? "player_pause" : "player_play"
        onActivated: root.player.togglePlayPause()
    }
    PlayerIconButton {
        objectName: "nextButton"
        anchors.verticalCenter: parent.verticalCenter
        size: 32
        icon: "skip_next"
        enabled: root.player.hasNextItem
        tooltipKey: root.player.isLive ? "player_next_channel" : "player_next"
        onActivated: root.player.nextItem()
    }
}
