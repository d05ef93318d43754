import QtQuick
import Brevlin.Frame

// The compact detail layout's filled button: 48 pixels high, the accent fill, or a neutral one
// when secondary; its width comes from its parent.
FocusableTapTarget {
    id: root
    property string icon
    property string label
    property bool secondary: false
    readonly property color foreground: root.secondary ? Theme.app.textPrimary : Theme.app.onAccent

    implicitHeight: 48
    implicitWidth: row.implicitWidth + 32

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: root.secondary ? Theme.app.surfaceRaised : Theme.app.accent
        border.width: root.focused ? 2 : 0
        border.color: root.secondary ? Theme.app.accent : Theme.app.textPrimary
    }
    Row {
        id: row
        anchors { left: parent.left; right: parent.right; leftMargin: 16; rightMargin: 16; verticalCenter: parent.verticalCenter }
        spacing: 8
        Icon { anchors.verticalCenter: parent.verticalCenter; name: root.icon; size: 20; color: root.foreground }
        PlainText {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, row.width - 28)
            text: root.label
            maximumLineCount: 2
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            font.pixelSize: 15
            font.weight: 700
            color: root.foreground
        }
    }
}
