import QtQuick
import Brevlin.Frame
import Brevlin.Player
import Brevlin.RemotePlay

// The player's menu: play on TV (while the feature is on), subtitles, audio, aspect, last channel
// (live), settings and full screen.
Row {
    id: root
    required property PlayerPage player
    spacing: 4

    Loader {
        objectName: "playOnTvSlot"
        anchors.verticalCenter: parent.verticalCenter
        active: root.player.playOnTv !== null
        sourceComponent: PlayerPlayOnTvButton {
            control: root.player.playOnTv
            currentRequest: function() { return root.player.remotePlayRequest() }
        }
    }
    PlayerIconButton {
        objectName: "subtitlesButton"
        icon: "subtitles"
        tooltipKey: "player_subtitles"
        onActivated: root.player.openSubtitleMenu()
    }
    PlayerIconButton {
        objectName: "audioButton"
        icon: "audiotrack"
        tooltipKey: "player_audio"
        onActivated: root.player.openAudioMenu()
    }
    PlayerIconButton {
        objectName: "aspectButton"
        icon: "aspect_ratio"
        tooltipKey: "player_aspect_ratio"
        onActivated: root.player.openAspectMenu()
    }
    PlayerIconButton {
        objectName: "lastChannelButton"
        visible: root.player.hasLastChannel
        icon: "swap_horiz"
        tooltipKey: "player_last_channel"
        onActivated: root.player.switchToLastChannel()
    }
    PlayerIconButton {
        objectName: "settingsButton"
        icon: "tune"
        tooltipKey: "player_settings"
        onActivated: root.player.openSettingsMenu()
    }
    PlayerIconButton {
        objectName: "fullscreenButton"
        icon: root.player.fullscreen ? "fullscreen_exit" : "fullscreen"
        tooltipKey: root.player.fullscreen ? "player_exit_fullscreen" : "player_fullscreen"
        onActivated: root.player.toggleFullscreen()
    }
}
