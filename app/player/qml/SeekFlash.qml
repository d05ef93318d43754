import QtQuick
import Brevlin.Frame

// Confirms a 15 s jump: a bubble at the left (back) or right (forward) edge that fades in over
// the first fifth of 900 ms and out over the last 30 %. Each new count starts it again.
Item {
    id: root
    property int count: 0
    property bool backward: false
    property string label
    property real progress: 1

    onCountChanged: if (root.count > 0) { anim.restart() }

    NumberAnimation on progress {
        id: anim
        running: false
        from: 0
        to: 1
        duration: 900
    }
    Rectangle {
        objectName: "seekFlashBubble"
        visible: root.count > 0 && root.progress < 1
        opacity: root.progress < 0.2 ? root.progress / 0.2 : (root.progress >= 0.7 ? (1 - root.progress) / 0.3 : 1)
        anchors.verticalCenter: parent.verticalCenter
        x: root.backward ? 48 : root.width - width - 48
        width: 120
        height: 64
        radius: 32
        color: Qt.rgba(0, 0, 0, 0.5)
        Row {
            anchors.centerIn: parent
            spacing: 6
            Icon {
                name: root.backward ? "fast_rewind" : "fast_forward"
                size: 28
                color: "white"
            }
            PlainText {
                anchors.verticalCenter: parent.verticalCenter
                text: root.label
                color: "white"
                font.pixelSize: 18
                font.bold: true
            }
        }
    }
}
