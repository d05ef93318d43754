import QtQuick
import Brevlin.Frame

// A 48-pixel outlined icon toggle: filled with the text colour while selected. A press first
// gives the haptic impact when `haptic` is set (hapticImpact; the desktop has no motor, so
// nothing more happens), then `triggered`.
FocusableTapTarget {
    id: root
    property bool selected: false
    property string selectedIcon
    property string unselectedIcon
    property real iconSize: 24
    property bool haptic: false
    signal hapticImpact()
    signal triggered()
    onActivated: {
        if (root.haptic) root.hapticImpact()
        root.triggered()
    }

    implicitWidth: 48
    implicitHeight: 48

    Rectangle {
        objectName: "toggleFill"
        anchors.fill: parent
        radius: 8
        color: root.selected ? Theme.app.textPrimary : "transparent"
        border.width: 1.5
        border.color: root.focused ? Theme.app.accent : Theme.app.textPrimary
    }
    Icon {
        anchors.centerIn: parent
        name: root.selected ? root.selectedIcon : root.unselectedIcon
        size: root.iconSize
        color: root.selected ? Theme.app.background : Theme.app.textPrimary
    }
}
