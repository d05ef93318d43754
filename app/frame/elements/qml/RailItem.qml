import QtQuick
import Brevlin.Frame

// One entry of the side rail. Its label colour follows the selection only; a highlight changes
// the background.
FocusableTapTarget {
    id: root
    property string label
    property bool selected: false
    property string icon
    implicitHeight: row.implicitHeight + 22 + 4
    focusInset: 2
    focusInsetX: 8

    Rectangle {
        id: box
        objectName: "railBox"
        x: 8
        y: 2
        width: parent.width - 16
        height: parent.height - 4
        radius: 6
        clip: true
        color: root.selected ? Theme.alpha(Theme.app.accent, 0.16)
             : root.highlighted ? Theme.app.surfaceRaised : "transparent"
        Behavior on color { ColorAnimation { duration: Theme.railMs } }
        Rectangle {
            objectName: "railMarker"
            width: 3
            height: parent.height
            color: root.selected ? Theme.app.accent : "transparent"
        }
        Row {
            id: row
            x: 11
            y: 11
            width: parent.width - 23
            spacing: 10
            Icon {
                visible: root.icon.length > 0
                anchors.verticalCenter: parent.verticalCenter
                name: root.icon
                size: 18
                color: root.selected ? Theme.app.accent : Theme.app.textSecondary
            }
            PlainText {
                objectName: "railLabel"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - (root.icon.length > 0 ? 28 : 0)
                text: root.label
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 14
                font.weight: root.selected ? 600 : 400
                color: root.selected ? Theme.app.textPrimary : Theme.app.textSecondary
            }
        }
    }
}
