import QtQuick
import Brevlin.Frame

// A text button of the account page's top bar: an icon before its label.
FocusableTapTarget {
    id: root
    property string icon
    property string label
    // A dot on the icon, for news the user has not seen.
    property bool badge: false

    implicitWidth: content.implicitWidth + 24
    implicitHeight: 40

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: root.highlighted ? Theme.app.surfaceRaised : "transparent"
        Behavior on color { ColorAnimation { duration: Theme.highlightMs } }
    }
    Row {
        id: content
        anchors.centerIn: parent
        spacing: 8
        Icon {
            name: root.icon; size: 20; color: Theme.app.textSecondary; anchors.verticalCenter: parent.verticalCenter
            UnreadDot { visible: root.badge }
        }
        PlainText {
            text: root.label
            font.pixelSize: 14
            font.weight: 600
            color: Theme.app.textPrimary
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
