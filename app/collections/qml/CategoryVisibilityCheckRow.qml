import QtQuick
import Brevlin.Frame

// One category of the visibility page: ticked while visible. A change only asks; the page
// redraws the tick from its state.
FocusableTapTarget {
    id: root
    required property string name
    required property bool visibleCategory
    property bool compact: false
    signal changeRequested()

    implicitHeight: 48
    onActivated: root.changeRequested()

    Row {
        x: root.compact ? 0 : 4
        width: parent.width - 2 * x
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12
        Rectangle {
            objectName: "checkBox"
            width: 20
            height: 20
            radius: 4
            anchors.verticalCenter: parent.verticalCenter
            color: root.visibleCategory ? Theme.app.accent : "transparent"
            border.width: root.visibleCategory ? 0 : 2
            border.color: Theme.app.textMuted
            Icon { anchors.centerIn: parent; visible: root.visibleCategory; name: "check"; size: 16; color: Theme.app.onAccent }
        }
        PlainText {
            objectName: "categoryName"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 32
            elide: Text.ElideRight
            text: root.name
            font.pixelSize: 15
            color: Theme.app.textPrimary
        }
    }
}
