import QtQuick
import Brevlin.Frame

// The page of a route whose screen is not there yet: its name on the frame's background.
ControllerScreen {
    id: root

    Rectangle {
        anchors.fill: parent
        color: "#101114"

        Text {
            anchors.centerIn: parent
            text: root.page ? root.page.name : ""
            textFormat: Text.PlainText
            color: "#F2F2F2"
            font.family: "Sora"
            font.pixelSize: 28
        }
    }
}
