import QtQuick
import Brevlin.Frame

// An entry of the settings' side navigation; the selected one is bold.
FocusableTapTarget {
    id: root
    property string label
    property bool selected: false
    property bool unread: false

    implicitHeight: 44
    Rectangle {
        anchors.fill: parent
        radius: 8
        color: root.selected ? Theme.app.surfaceRaised : root.highlighted ? Theme.alpha(Theme.app.surfaceRaised, 0.6)
                                                                           : "transparent"
        Behavior on color { ColorAnimation { duration: Theme.highlightMs } }
    }
    Row {
        anchors.verticalCenter: parent.verticalCenter
        x: 14
        spacing: 8
        PlainText {
            text: root.label
            font.pixelSize: 14
            font.weight: root.selected ? 700 : 500
            color: root.selected ? Theme.app.textPrimary : Theme.app.textSecondary
        }
        UnreadDot {
            anchors.verticalCenter: parent.verticalCenter
            visible: root.unread
        }
    }
}
