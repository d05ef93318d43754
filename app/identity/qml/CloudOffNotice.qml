import QtQuick
import Brevlin.Frame

// Said on the sign-in pages of a build without a backend: the cloud features are off, and the
// program works as a guest.
Rectangle {
    id: root
    objectName: "cloudOffNotice"

    width: parent ? parent.width : 320
    height: row.implicitHeight + 24
    radius: 8
    color: Qt.rgba(Theme.status.info.r, Theme.status.info.g, Theme.status.info.b, 0.12)
    border.width: 1
    border.color: Qt.rgba(Theme.status.info.r, Theme.status.info.g, Theme.status.info.b, 0.45)

    Row {
        id: row
        x: 12
        y: 12
        width: parent.width - 24
        spacing: 12
        Icon {
            name: "cloud_off"
            size: 22
            color: Theme.status.info
        }
        Column {
            width: row.width - 34
            spacing: 4
            PlainText {
                width: parent.width
                text: qsTr("auth_cloud_off_title")
                font.weight: 600
                wrapMode: Text.Wrap
            }
            PlainText {
                width: parent.width
                text: qsTr("auth_cloud_off_message")
                color: Theme.app.textSecondary
                font.pixelSize: 13
                wrapMode: Text.Wrap
            }
        }
    }
}
