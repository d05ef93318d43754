import QtQuick
import Brevlin.Frame

// Covers the application for 300 ms when it starts, then fades out over 320 ms and is gone for
// good.
Item {
    id: root
    default property alias content: pages.data
    property bool fading: false
    property bool done: false

    Item { id: pages; anchors.fill: parent }
    Timer {
        interval: 300
        running: true
        onTriggered: root.fading = true
    }
    Rectangle {
        id: cover
        objectName: "startupCover"
        anchors.fill: parent
        visible: !root.done
        color: "#0A0A0A"
        opacity: root.fading ? 0 : 1
        Behavior on opacity {
            NumberAnimation {
                id: fade
                duration: 320
                easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
                onRunningChanged: if (!running && root.fading) root.done = true
            }
        }
        // Swallows input while the banner covers the pages.
        MouseArea { anchors.fill: parent; enabled: !root.fading }
        Image {
            objectName: "startupImage"
            anchors.centerIn: parent
            width: Math.max(220, Math.min(520, root.width * 0.55))
            height: width * sourceSize.height / Math.max(1, sourceSize.width)
            fillMode: Image.PreserveAspectFit
            source: "qrc:/qt/qml/Brevlin/Frame/branding/tv_banner.png"
        }
    }
}
