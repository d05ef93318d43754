import QtQuick
import Brevlin.Frame

// The round toggle of the detail page (favourite, watch later); the label is its tooltip.
FocusableTapTarget {
    id: root
    property bool active: false
    property string activeIcon
    property string inactiveIcon
    property string label
    implicitWidth: 48
    implicitHeight: 48
    Accessible.name: root.label
    AppToolTip { visible: root.hovered; text: root.label }

    Rectangle {
        objectName: "toggleCircle"
        anchors.fill: parent
        radius: 24
        color: root.highlighted ? Theme.app.surfaceRaised : Theme.app.surface
        border.width: 1.5
        border.color: root.active ? Theme.app.accent : Theme.app.border
        Behavior on color { ColorAnimation { duration: Theme.highlightMs } }
        Behavior on border.color { ColorAnimation { duration: Theme.highlightMs } }
    }
    Icon {
        anchors.centerIn: parent
        name: root.active ? root.activeIcon : root.inactiveIcon
        size: 21.6
        color: root.active ? Theme.app.accent : Theme.app.textPrimary
    }
}
