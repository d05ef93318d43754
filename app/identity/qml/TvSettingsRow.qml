import QtQuick
import Brevlin.Frame

// A focusable pill row of the TV settings pages.
FocusableTapTarget {
    id: root
    property string icon
    property string title
    property bool selected: false

    implicitHeight: 56
    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: root.focused ? Theme.app.accent : root.selected ? Theme.alpha(Theme.app.accent, 0.18) : Theme.app.surface
        border.width: 1
        border.color: root.focused ? Theme.app.accent : Theme.app.border
    }
    Row {
        x: 22
        anchors.verticalCenter: parent.verticalCenter
        spacing: 14
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: root.icon
            size: 22
            color: root.focused ? Theme.app.onAccent : Theme.app.textPrimary
        }
        PlainText {
            anchors.verticalCenter: parent.verticalCenter
            text: root.title
            font.pixelSize: 16
            font.weight: 600
            color: root.focused ? Theme.app.onAccent : Theme.app.textPrimary
        }
    }
}
