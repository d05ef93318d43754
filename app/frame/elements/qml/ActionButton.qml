import QtQuick
import Brevlin.Frame

// A filled button with a leading icon (or a spinner while loading, when it cannot be activated).
FocusableTapTarget {
    id: root
    property string icon
    property string label
    property bool autofocus: false
    property bool primary: false
    property bool loading: false

    enabled: !root.loading
    // The ring of a filled button goes round it, with a gap: on the fill it would not be seen.
    focusInset: root.primary ? -4 : 0
    focusRadius: root.primary ? 9 : 6
    implicitWidth: row.implicitWidth + 48
    implicitHeight: row.implicitHeight + 36
    Component.onCompleted: if (root.autofocus) root.forceActiveFocus()

    Rectangle {
        id: background
        anchors.fill: parent
        radius: 6
        color: root.primary ? Theme.app.accent : Theme.app.surfaceRaised
        border.width: root.focused && !root.primary ? 1 : 0
        border.color: Theme.app.accent
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 8
        Item {
            width: 20
            height: 20
            anchors.verticalCenter: parent.verticalCenter
            Icon {
                anchors.centerIn: parent
                visible: !root.loading
                name: root.icon
                size: 20
                color: label.color
            }
            CircularProgress {
                objectName: "actionButtonSpinner"
                anchors.centerIn: parent
                visible: root.loading
                size: 16
                stroke: 2
                color: root.primary ? Theme.app.onAccent : Theme.app.textPrimary
            }
        }
        PlainText {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            text: root.label
            font.pixelSize: 15
            font.weight: 600
            color: root.primary ? Theme.app.onAccent : Theme.app.textPrimary
        }
    }
}
