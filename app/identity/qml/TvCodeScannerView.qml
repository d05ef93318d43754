import QtQuick
import QtMultimedia
import Brevlin.Frame
import Brevlin.Identity

// The camera's picture fills the page; the scanner reads its frames and reports each code it
// finds. A band at the bottom offers manual entry.
Item {
    id: root
    required property QrScanner scanner
    signal manualEntry()

    CaptureSession {
        camera: Camera { active: true }
        videoOutput: preview
    }
    VideoOutput {
        id: preview
        anchors.fill: parent
        fillMode: VideoOutput.PreserveAspectCrop
        Component.onCompleted: root.scanner.attachVideoSink(preview.videoSink)
    }
    Component.onDestruction: root.scanner.attachVideoSink(null)

    Rectangle {
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: band.implicitHeight + 32
        color: Theme.alpha("black", 0.54)
        Column {
            id: band
            anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 16 }
            spacing: 8
            PlainText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: qsTr("tv_login_approve_scan_hint")
                color: "white"
            }
            ThemeButton {
                objectName: "manualButton"
                anchors.horizontalCenter: parent.horizontalCenter
                kind: "text"
                label: qsTr("tv_login_approve_manual_button")
                onActivated: root.manualEntry()
            }
        }
    }
}
