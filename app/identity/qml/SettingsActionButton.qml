import QtQuick
import Brevlin.Frame

// An outlined (or, primary, filled) button with an icon; busy shows a spinner and does nothing.
FocusableTapTarget {
    id: root
    property string icon
    property string label
    property bool primary: false
    property bool busy: false
    property bool danger: false
    readonly property color tone: root.danger ? Theme.scheme.error : Theme.app.accent

    enabled: !root.busy
    implicitWidth: row.implicitWidth + 36
    implicitHeight: 42

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: root.primary ? root.tone : root.highlighted ? Theme.alpha(root.tone, 0.10) : "transparent"
        border.width: root.primary ? 0 : 1
        border.color: root.danger ? root.tone : Theme.app.border
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 8
        Item {
            width: 18
            height: 18
            anchors.verticalCenter: parent.verticalCenter
            Icon {
                anchors.centerIn: parent
                visible: !root.busy
                name: root.icon
                size: 18
                color: label.color
            }
            CircularProgress {
                objectName: "settingsButtonSpinner"
                anchors.centerIn: parent
                visible: root.busy
                size: 16
                stroke: 2
                color: label.color
            }
        }
        PlainText {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            text: root.label
            font.pixelSize: 14
            font.weight: 600
            color: root.primary ? Theme.app.onAccent : root.danger ? root.tone : Theme.app.textPrimary
        }
    }
}
