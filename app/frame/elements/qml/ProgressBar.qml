import QtQuick
import Brevlin.Frame

// A 4-pixel progress line; the value is clamped to 0..1.
Item {
    id: root
    property real value: 0
    readonly property real clamped: Math.max(0, Math.min(1, root.value))
    implicitHeight: 4

    Rectangle {
        anchors.fill: parent
        color: Theme.alpha(Theme.app.shadow, 0.55)
    }
    Rectangle {
        objectName: "progressValue"
        width: parent.width * root.clamped
        height: parent.height
        color: Theme.app.accent
    }
}
