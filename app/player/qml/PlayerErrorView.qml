import QtQuick
import QtQuick.Controls
import Brevlin.Frame

// A final failure: the back button, the message, retry and (live, with a next channel) the next
// channel. The message and its buttons scroll when they are taller than the window, so a long
// text never hides the buttons.
Item {
    id: root
    property string message
    property bool showNextChannel: false
    signal back()
    signal retry()
    signal nextChannel()

    Flickable {
        id: scroller
        objectName: "errorScroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, column.implicitHeight + 2 * 56)
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar { policy: scroller.contentHeight > scroller.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }

        Column {
            id: column
            x: (scroller.width - width) / 2
            y: Math.max(56, (scroller.height - implicitHeight) / 2)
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
    WheelScroller { flickable: scroller }
    PlayerIconButton {
        objectName: "errorBackButton"
        x: 8
        y: 8
        icon: "arrow_back"
        size: 28
        tooltipKey: "button_back"
        onActivated: root.back()
    }
}
