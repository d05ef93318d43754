import QtQuick
import QtQuick.Window
import Brevlin.Frame
import Brevlin.Player

// The "player" route: a black surface with the video and its layers, or only the error view.
// The keys and the window's full-screen state go to the page.
ControllerScreen {
    id: root

    readonly property PlayerPage player: root.controller as PlayerPage

    focus: true
    Keys.onPressed: (event) => {
        if (!root.player || event.modifiers !== Qt.NoModifier) return
        switch (event.key) {
        case Qt.Key_Space: root.player.togglePlayPause(); break
        case Qt.Key_Left: root.player.seekBackward(); break
        case Qt.Key_Right: root.player.seekForward(); break
        case Qt.Key_Up: root.player.volumeUp(); break
        case Qt.Key_Down: root.player.volumeDown(); break
        case Qt.Key_M: root.player.toggleMute(); break
        default: return
        }
        event.accepted = true
    }

    Connections {
        target: root.player
        function onFullScreenRequested(fullScreen) {
            if (fullScreen) root.Window.window.showFullScreen()
            else root.Window.window.showNormal()
        }
    }
    // A sheet or dialog that closes leaves the keyboard focus with nobody; the player, while no
    // page covers it, takes it back so that its keys go on working.
    property bool uncovered: true
    onBecameVisible: root.uncovered = true
    onBecameHidden: root.uncovered = false
    Connections {
        target: root.Window.window
        function onActiveFocusItemChanged() {
            const window = root.Window.window
            if (root.uncovered && window && (window.activeFocusItem === null || window.activeFocusItem === window.contentItem))
                root.forceActiveFocus()
        }
        function onVisibilityChanged() {
            if (root.player) root.player.windowFullScreenChanged(root.Window.window.visibility === Window.FullScreen)
        }
    }
    Component.onCompleted: {
        root.forceActiveFocus()
        if (root.player && root.Window.window)
            root.player.windowFullScreenChanged(root.Window.window.visibility === Window.FullScreen)
    }

    Rectangle {
        anchors.fill: parent
        color: "black"

        PlayerFrame {
            objectName: "playerFrame"
            anchors.fill: parent
            player: root.player
        }
    }
}
