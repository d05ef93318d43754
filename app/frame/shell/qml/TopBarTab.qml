import QtQuick
import Brevlin.Frame

// A text tab of the desktop top bar with its accent underline.
FocusableTapTarget {
    id: root
    property string label
    property bool selected: false

    implicitWidth: label.implicitWidth + 28
    implicitHeight: 68

    PlainText {
        id: label
        objectName: "tabLabel"
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        anchors.verticalCenterOffset: -4
        text: root.label
        font.pixelSize: 15
        font.weight: root.selected ? 700 : 500
        color: root.selected || root.highlighted ? Theme.app.textPrimary : Theme.app.textSecondary
        Behavior on color { ColorAnimation { duration: Theme.topBarMs } }
    }
    Rectangle {
        objectName: "tabUnderline"
        anchors.top: label.bottom
        anchors.topMargin: 6
        anchors.horizontalCenter: label.horizontalCenter
        height: 2
        radius: 1
        width: root.selected ? 24 : 0
        color: Theme.app.accent
        Behavior on width { NumberAnimation { duration: Theme.highlightMs; easing.type: Easing.Linear } }
    }
}
