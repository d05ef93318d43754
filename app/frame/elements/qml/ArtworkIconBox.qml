import QtQuick
import Brevlin.Frame

Rectangle {
    id: root
    property string icon
    color: Theme.app.surface
    Icon {
        anchors.centerIn: parent
        name: root.icon
        size: 40
        color: Theme.app.textMuted
    }
}
