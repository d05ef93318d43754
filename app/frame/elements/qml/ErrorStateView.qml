import QtQuick
import Brevlin.Frame

Item {
    id: root
    property string message
    property string retryLabel
    signal retry()
    implicitWidth: Math.max(retryButton.implicitWidth, messageText.implicitWidth) + 48
    implicitHeight: column.implicitHeight + 48

    Column {
        id: column
        anchors.centerIn: parent
        width: Math.min(Math.max(retryButton.implicitWidth, messageText.implicitWidth), Math.max(0, root.width - 48))
        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "error_outline"
            size: 56
            color: Theme.scheme.error
        }
        Item { width: 1; height: 16 }
        PlainText {
            id: messageText
            objectName: "errorMessage"
            width: parent.width
            text: root.message
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 16
            color: Theme.app.textSecondary
        }
        Item { width: 1; height: 24 }
        ActionButton {
            id: retryButton
            objectName: "errorRetry"
            anchors.horizontalCenter: parent.horizontalCenter
            icon: "refresh"
            label: root.retryLabel
            primary: true
            onActivated: root.retry()
        }
    }
}
