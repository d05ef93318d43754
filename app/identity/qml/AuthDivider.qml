import QtQuick
import Brevlin.Frame

// A rule, a label and a rule.
Item {
    id: root
    required property string labelKey

    width: parent ? parent.width : 320
    height: label.implicitHeight

    Rectangle {
        anchors.left: parent.left
        anchors.right: label.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        height: 1
        color: Theme.app.border
    }
    PlainText {
        id: label
        anchors.centerIn: parent
        text: qsTr(root.labelKey)
        color: Theme.app.textMuted
    }
    Rectangle {
        anchors.left: label.right
        anchors.leftMargin: 12
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        height: 1
        color: Theme.app.border
    }
}
