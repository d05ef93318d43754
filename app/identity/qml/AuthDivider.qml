import QtQuick
import Brevlin.Frame

// A rule, the label in small spaced capitals, and a rule.
Item {
    id: root
    required property string labelKey

    width: parent ? parent.width : 320
    height: label.implicitHeight

    Rectangle {
        anchors.left: parent.left
        anchors.right: label.left
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        height: 1
        color: Theme.app.border
    }
    PlainText {
        id: label
        anchors.centerIn: parent
        objectName: "dividerLabel"
        text: qsTr(root.labelKey).toUpperCase()
        font.pixelSize: 11
        font.letterSpacing: 1.2
        color: Theme.app.textMuted
    }
    Rectangle {
        anchors.left: label.right
        anchors.leftMargin: 14
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        height: 1
        color: Theme.app.border
    }
}
