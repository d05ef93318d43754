import QtQuick
import QtQuick.Controls.Basic as Controls
import Brevlin.Frame

// The theme's switch: the track in the primary colour while on, the thumb white while on or
// hovered, and a white veil over the track while hovered (12 %) or pressed (16 %). Keys and
// `toggled` are the control's own.
Controls.Switch {
    id: root
    padding: 4
    spacing: 0
    implicitWidth: indicator.implicitWidth + leftPadding + rightPadding
    implicitHeight: indicator.implicitHeight + topPadding + bottomPadding
    contentItem: Item {}
    indicator: Rectangle {
        objectName: "switchTrack"
        implicitWidth: 52
        implicitHeight: 32
        x: root.leftPadding
        y: (root.height - height) / 2
        radius: height / 2
        color: root.checked ? Theme.scheme.primary : Theme.scheme.surfaceContainerHighest
        border.width: root.checked ? 0 : 2
        border.color: Theme.scheme.onSurfaceVariant
        opacity: root.enabled ? 1 : 0.38

        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: Qt.rgba(1, 1, 1, root.pressed ? 0.16 : root.hovered ? 0.12 : 0)
        }
        Rectangle {
            objectName: "switchThumb"
            readonly property real size: root.checked || root.pressed ? 24 : 16
            width: size
            height: size
            radius: size / 2
            anchors.verticalCenter: parent.verticalCenter
            x: root.checked ? parent.width - width - 4 : 8
            color: root.checked || root.hovered ? "#FFFFFF" : Theme.scheme.onSurfaceVariant
            Behavior on x { NumberAnimation { duration: 120; easing.type: Easing.OutCubic } }
        }
    }
}
