import QtQuick
import Brevlin.Frame
import Brevlin.Player

// The layers over the video, bottom to top: the picture, the audio-only view, the subtitles,
// the reconnecting notice, the controls, the up-next card and the seek flash. The whole stack
// answers taps and pointer moves; the pointer hides in full screen after 3 s of stillness.
// overlaysHidden (inside the mini player) leaves out the controls, the up-next card and the seek
// flash; compact is the mini player's smaller form. pictureInWindow lets the picture be drawn
// straight into the window (false inside a layer, such as the mini player's rounded clip).
// The play list's side panel takes the right of the stack while it is open, and the picture with
// every layer the rest: it hides neither the control that closes it nor any other.
Item {
    id: root
    required property PlayerPage player
    property bool compact: false
    property bool overlaysHidden: false
    property bool pictureInWindow: true
    readonly property bool panelShown: sidePanel.active
    // The picture is drawn into the window over the whole stack: nothing under it need be drawn.
    readonly property bool pictureCoversStack: surface.drawsIntoWindow && !root.panelShown

    Item {
        id: layers
        objectName: "playerLayers"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: root.panelShown ? root.width - sidePanel.width : root.width

        PlayerVideoSurface {
            id: surface
            objectName: "videoSurface"
            anchors.fill: parent
            engine: root.player ? root.player.videoEngine : null
            windowPass: root.pictureInWindow
        }
        AudioOnlyView {
            anchors.fill: parent
            visible: root.player && root.player.audioOnly
            player: root.player
        }
        // The stream's own subtitles and the online ones, in one style.
        SubtitleLine {
            objectName: "streamSubtitle"
            anchors.fill: parent
            text: root.player ? root.player.streamSubtitleText : ""
            subtitleStyle: root.player ? root.player.subtitleStyle : ({})
        }
        SubtitleLine {
            objectName: "onlineSubtitle"
            anchors.fill: parent
            text: root.player ? root.player.onlineSubtitleText : ""
            subtitleStyle: root.player ? root.player.subtitleStyle : ({})
        }
        ReconnectOverlay {
            anchors.centerIn: parent
            player: root.player
        }

        MouseArea {
            objectName: "tapArea"
            anchors.fill: parent
            enabled: !root.overlaysHidden
            hoverEnabled: true
            cursorShape: root.player && root.player.pointerHidden ? Qt.BlankCursor : Qt.ArrowCursor
            onPositionChanged: if (root.player) root.player.pointerMoved()
            onClicked: tapTimer.restart()
            onDoubleClicked: (mouse) => {
                tapTimer.stop()
                if (root.player) root.player.doubleTap(mapToItem(null, mouse.x, mouse.y).x, root.Window.width)
            }
            Timer {
                id: tapTimer
                interval: 250
                onTriggered: if (root.player) root.player.tap()
            }
        }

        Loader {
            objectName: "controlsLoader"
            anchors.fill: parent
            active: !root.overlaysHidden && root.player && root.player.controlsVisible
            sourceComponent: PlayerControlsOverlay { player: root.player }
        }
        UpNextCard {
            objectName: "upNextCard"
            visible: !root.overlaysHidden && root.player && root.player.upNextStage !== "hidden"
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 104
            player: root.player
        }
        SeekFlash {
            anchors.fill: parent
            visible: !root.overlaysHidden
            count: root.player ? root.player.seekFlashCount : 0
            backward: root.player ? root.player.seekFlashBackward : false
            label: root.player ? root.player.seekFlashText : ""
        }
    }
    // The play list's side panel, drawn by the screens that fill the play list.
    Loader {
        id: sidePanel
        objectName: "sidePanel"
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: Math.min(520, parent.width * 0.45)
        active: root.player !== null && root.player.panelOpen && root.player.sidePanelSource.toString().length > 0
        source: active ? root.player.sidePanelSource : ""
        onLoaded: {
            item.items = Qt.binding(() => root.player.panelItems)
            item.currentIndex = Qt.binding(() => root.player.currentItemIndex)
            item.seasonChoice = Qt.binding(() => root.player.panelSeason)
            item.title = Qt.binding(() => root.player.title)
            item.subtitle = Qt.binding(() => root.player.episodeText)
            item.categoryName = Qt.binding(() => root.player.categoryName)
        }
        Connections {
            target: sidePanel.item
            ignoreUnknownSignals: true
            function onSelected(index) { root.player.selectItem(index) }
            function onSeasonPicked(season) { root.player.panelSeason = season }
        }
    }
}
