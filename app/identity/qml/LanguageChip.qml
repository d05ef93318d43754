import QtQuick
import Brevlin.Frame

// A language of the appearance card: its native name; the current one is selected.
FocusableTapTarget {
    id: root
    property string label
    property bool selected: false

    implicitWidth: text.implicitWidth + 32
    implicitHeight: 38
    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: root.selected ? Theme.app.accent : root.highlighted ? Theme.app.surfaceRaised : "transparent"
        border.width: root.selected ? 0 : 1
        border.color: Theme.app.border
        Behavior on color { ColorAnimation { duration: Theme.highlightMs } }
    }
    PlainText {
        id: text
        anchors.centerIn: parent
        text: root.label
        font.pixelSize: 14
        font.weight: root.selected ? 700 : 500
        color: root.selected ? Theme.app.onAccent : Theme.app.textPrimary
    }
}
