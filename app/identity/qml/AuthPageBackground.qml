import QtQuick
import Brevlin.Frame

// The shared frame of the auth pages: the theme's background and a centred column at most 420
// wide that scrolls when the window is short.
Rectangle {
    id: root
    default property alias content: column.data

    color: Theme.app.background

    Flickable {
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, column.implicitHeight + 96)
        clip: true

        Column {
            id: column
            width: Math.min(420, parent.width - 48)
            anchors.centerIn: parent
            spacing: 16
        }
    }
}
