import QtQuick
import Brevlin.Frame

// A final failure: the back button, the message, retry and (live, with a next channel) the next
// channel.
Item {
    id: root
    property string message
    property bool showNextChannel: false
    signal back()
    signal retry()
    signal nextChannel()

    PlayerIconButton {
        objectName: "errorBackButton"
        x: 8
        y: 8
        icon: "arrow_back"
        size: 28
        tooltipKey: "button_back"
        onActivated: root.back()
    }
    Column {
        anchors.centerIn: parent
        width: Math.min(root.width - 64, 560)
        spacing: 20
        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "error_outline"
            size: 48
            color: "white"
        }
        PlainText {
            objectName: "errorMessage"
            width: parent.width
            text: root.message
            color: "white"
            font.pixelSize: 21
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
        // One row while it fits, wrapping onto a second one in a narrow window.
        Flow {
            objectName: "errorActions"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width, retryButton.implicitWidth + (root.showNextChannel ? nextButton.implicitWidth + spacing : 0))
            spacing: 12
            ActionButton {
                id: retryButton
                objectName: "retryButton"
                primary: true
                icon: "refresh"
                label: qsTr("button_retry")
                onActivated: root.retry()
            }
            ActionButton {
                id: nextButton
                objectName: "nextChannelButton"
                visible: root.showNextChannel
                icon: "skip_next"
                label: qsTr("player_next_channel")
                onActivated: root.nextChannel()
            }
        }
    }
}
