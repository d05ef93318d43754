import QtQuick
import Brevlin.Frame
import Brevlin.Player

// The minimised player in a corner of the window: it grows out of where the video sat, can be
// dragged (snapping to the nearer side on release), expands on a tap and closes from its strip.
Item {
    id: root
    required property PlayerHost host
    readonly property PlayerPage player: root.host.minimised
    readonly property size window: Qt.size(root.width, root.height)
    readonly property rect resting: {
        root.host.positionSerial
        return root.host.restingRect(root.window)
    }
    property point dragPosition: Qt.point(-1, -1)
    readonly property bool dragging: root.dragPosition.x >= 0
    property real entry: root.host.hasStartRect ? 0 : 1

    readonly property rect shown: {
        const r = root.resting
        if (root.dragging) return Qt.rect(root.dragPosition.x, root.dragPosition.y, r.width, r.height)
        if (root.entry >= 1 || !root.host.hasStartRect) return r
        const s = root.host.startRect, t = root.entry
        return Qt.rect(s.x + (r.x - s.x) * t, s.y + (r.y - s.y) * t, s.width + (r.width - s.width) * t,
                       s.height + (r.height - s.height) * t)
    }

    NumberAnimation on entry {
        running: root.host.hasStartRect
        from: 0; to: 1; duration: 280
        easing.type: Easing.BezierSpline
        easing.bezierCurve: [0.215, 0.61, 0.355, 1.0, 1, 1]
    }

    Rectangle {
        objectName: "miniPlayer"
        x: root.shown.x; y: root.shown.y
        width: root.shown.width; height: root.shown.height
        color: "black"
        // Round corners, cut smoothly through the picture too (a plain clip is square).
        layer.enabled: true
        layer.effect: ShaderEffect {
            property size extent: Qt.size(width, height)
            property real radius: 12
            fragmentShader: "qrc:/qt/qml/Brevlin/Player/qml/shaders/roundclip.frag.qsb"
        }

        PlayerLayerStack {
            anchors.fill: parent
            player: root.player
            compact: true
            overlaysHidden: true
            // The rounded clip is a layer: the picture has to be a texture in it.
            pictureInWindow: false
        }
        MouseArea {
            id: area
            objectName: "miniPlayerArea"
            anchors.fill: parent
            hoverEnabled: true
            property point pressAt
            property point startAt
            property bool moved: false
            onPressed: (mouse) => {
                pressAt = mapToItem(root, mouse.x, mouse.y)
                startAt = Qt.point(root.shown.x, root.shown.y)
                moved = false
            }
            onPositionChanged: (mouse) => {
                if (!pressed) return
                const p = mapToItem(root, mouse.x, mouse.y)
                if (!moved && Math.abs(p.x - pressAt.x) + Math.abs(p.y - pressAt.y) < 6) return
                moved = true
                root.dragPosition = root.host.dragTo(Qt.point(startAt.x + p.x - pressAt.x, startAt.y + p.y - pressAt.y), root.window)
            }
            onReleased: {
                if (moved) root.host.drop(root.dragPosition, root.window)
                root.dragPosition = Qt.point(-1, -1)
            }
            onClicked: if (!moved) root.host.expand()
            AppToolTip { visible: area.containsMouse && !area.pressed; text: qsTr("player_mini_expand"); delay: 600 }
        }
        MiniPlayerControls {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: parent.height / 2
            player: root.player
            host: root.host
        }
    }
}
