import QtQuick
import Brevlin.Frame

// A round icon button of an account tile, its label as tooltip.
FocusableTapTarget {
    id: root
    property string icon
    property string label
    // A dot on the icon, for news the user has not seen.
    property bool badge: false
    property color hoverTint: Theme.app.textPrimary

    implicitWidth: 40
    implicitHeight: 40
    Accessible.name: root.label
    AppToolTip { visible: root.hovered; text: root.label }

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: root.highlighted ? Theme.alpha(root.hoverTint, 0.15) : "transparent"
        Behavior on color { ColorAnimation { duration: Theme.highlightMs } }
    }
    Icon {
        anchors.centerIn: parent
        name: root.icon
        size: 20
        color: Theme.app.textSecondary
        UnreadDot { visible: root.badge }
    }
}
