import QtQuick
import Brevlin.Frame

// A thin progress line; a negative value shows the indeterminate, moving form.
Item {
    id: root
    property real value: 0
    readonly property bool indeterminate: root.value < 0
    height: 3
    clip: true

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Theme.alpha(Theme.app.shadow, 0.55)
    }
    Rectangle {
        objectName: "progressValue"
        visible: !root.indeterminate
        width: parent.width * Math.max(0, Math.min(1, root.value))
        height: parent.height
        radius: height / 2
        color: Theme.app.accent
    }
    Rectangle {
        id: runner
        objectName: "progressRunner"
        visible: root.indeterminate
        width: parent.width * 0.3
        height: parent.height
        radius: height / 2
        color: Theme.app.accent
        NumberAnimation on x {
            running: root.indeterminate && root.visible
            from: -runner.width; to: root.width
            duration: 1200; loops: Animation.Infinite
        }
    }
}
