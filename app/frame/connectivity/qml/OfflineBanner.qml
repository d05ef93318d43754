import QtQuick
import Brevlin.Frame

// A thin strip for the top edge of the window while the backend cannot be reached (its user
// pins it there, above every page). It cross-fades in and out over 200 ms; starting online
// shows nothing.
Item {
    id: root

    required property ConnectivityController connectivity
    readonly property bool offline: !root.connectivity.online
    // The window's top inset: none on the desktop.
    property real topInset: 0

    height: 22 + root.topInset
    visible: opacity > 0
    opacity: root.offline ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: 200 } }

    Rectangle {
        objectName: "offlineStrip"
        anchors.fill: parent
        color: root.offline ? Theme.scheme.error : Theme.app.background
        Behavior on color { ColorAnimation { duration: 200 } }

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            height: 22
            spacing: 6
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: "cloud_off"
                size: 14
                color: Theme.scheme.onError
            }
            PlainText {
                objectName: "offlineText"
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("offline_banner_message")
                font: Theme.text.labelSmall
                color: Theme.scheme.onError
            }
        }
    }
}
