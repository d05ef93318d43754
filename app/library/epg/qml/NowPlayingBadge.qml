import QtQuick
import Brevlin.Frame

// "Now playing" in bold inside a small box.
Rectangle {
    id: root
    objectName: "nowPlayingBadge"
    implicitWidth: label.implicitWidth + 12
    implicitHeight: label.implicitHeight + 4
    radius: 4
    color: Theme.app.accent

    PlainText {
        id: label
        anchors.centerIn: parent
        text: qsTr("detail_now_playing")
        font.bold: true
        font.pixelSize: 11
        color: Theme.app.onAccent
    }
}
