import QtQuick
import Brevlin.Frame
import Brevlin.Player

// A stream without a picture: the item's artwork (or a radio icon) and its title on black.
Rectangle {
    id: root
    required property PlayerPage player
    color: "black"

    Column {
        anchors.centerIn: parent
        width: root.width - 64
        spacing: 16
        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 160
            height: 160
            ArtworkImage {
                anchors.fill: parent
                visible: root.player && root.player.currentImage.length > 0
                imageUrl: root.player ? root.player.currentImage : ""
                fallbackIcon: "radio"
                fillMode: Image.PreserveAspectFit
                decodeWidth: 640
            }
            Icon {
                anchors.centerIn: parent
                visible: !root.player || root.player.currentImage.length === 0
                name: "radio"
                size: 96
                color: Qt.rgba(1, 1, 1, 0.7)
            }
        }
        PlainText {
            objectName: "audioOnlyTitle"
            width: parent.width
            visible: text.length > 0
            text: root.player ? root.player.audioOnlyTitle : ""
            color: "white"
            font.pixelSize: 26
            font.bold: true
            horizontalAlignment: Text.AlignHCenter
            maximumLineCount: 2
            wrapMode: Text.Wrap
            elide: Text.ElideRight
        }
    }
}
