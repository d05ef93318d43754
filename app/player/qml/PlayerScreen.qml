import QtQuick
import QtQuick.Window
import Brevlin.Frame
import Brevlin.Player

// The "player" route: a black surface with the video and its layers, or only the error view.
// The keys and the window's state go to the page: full screen follows the window, and a
// minimised window pauses. Escape in full screen first leaves full screen; leaving the player
// gives the window back the full-screen state it had when the player opened.
ControllerScreen {
    id: root

    readonly property PlayerPage player: root.controller as PlayerPage
    // The window's visibility when the player opened; -1 until it is known.
    property int foundVisibility: -1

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
        case Qt.Key_Escape:
            if (!root.player.fullscreen) return  // the navigator's back
            root.player.toggleFullscreen()
            break
        default: return
        }
        event.accepted = true
    }

    Connections {
        target: root.player
        function onFullScreenRequested(fullScreen) {
            const window = root.Window.window
            if (!window) return
            if (root.foundVisibility < 0) root.foundVisibility = window.visibility
            if (fullScreen) window.showFullScreen()
            else if (root.foundVisibility === Window.Maximized) window.showMaximized()
            else window.showNormal()
        }
    }
    function restoreWindow() {
        const window = root.Window.window
        if (!window || root.foundVisibility < 0) return
        const wasFull = root.foundVisibility === Window.FullScreen
        const isFull = window.visibility === Window.FullScreen
        if (isFull && !wasFull) {
            if (root.foundVisibility === Window.Maximized) window.showMaximized()
            else window.showNormal()
        } else if (wasFull && !isFull && window.visibility !== Window.Minimized && window.visibility !== Window.Hidden) {
            window.showFullScreen()
        }
    }
    onStopped: root.restoreWindow()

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
            if (root.player) root.player.windowVisibilityChanged(root.Window.window.visibility)
        }
    }
    Component.onCompleted: {
        root.forceActiveFocus()
        const window = root.Window.window
        if (window) root.foundVisibility = window.visibility
        if (root.player && window) root.player.windowFullScreenChanged(window.visibility === Window.FullScreen)
    }

    Rectangle {
        anchors.fill: parent
        // Where the picture covers it, the black would only be drawn to be hidden again.
        color: frame.pictureCoversFrame ? "transparent" : "black"

        PlayerFrame {
            id: frame
            objectName: "playerFrame"
            anchors.fill: parent
            player: root.player
        }
    }
}
