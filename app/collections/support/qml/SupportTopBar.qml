import QtQuick
import Brevlin.Frame

// The support pages' bar: back, a one-line title, and room for one action on the right.
Rectangle {
    id: root
    property string title
    default property alias actions: actionRow.data
    signal back()

    height: 64
    color: Theme.app.surface
    Rectangle { anchors { left: parent.left; right: parent.right; bottom: parent.bottom } height: 1; color: Theme.app.border }
    FocusableTapTarget {
        id: backButton
        objectName: "backButton"
        anchors { left: parent.left; leftMargin: 12; verticalCenter: parent.verticalCenter }
        width: 40; height: 40
        Accessible.name: qsTr("button_back")
        onActivated: root.back()
        Icon { anchors.centerIn: parent; name: "arrow_back"; color: backButton.highlighted ? Theme.app.accent : Theme.app.textPrimary }
    }
    PlainText {
        anchors { left: backButton.right; leftMargin: 12; right: actionRow.left; rightMargin: 12; verticalCenter: parent.verticalCenter }
        text: root.title
        elide: Text.ElideRight
        maximumLineCount: 1
        font.pixelSize: 20
        font.weight: 700
    }
    Row {
        id: actionRow
        anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
        spacing: 8
    }
}
