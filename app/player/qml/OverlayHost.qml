import QtQuick
import Brevlin.Frame
import Brevlin.Player

// Wraps the app's navigator: over it, the mini player while the host holds a page.
Item {
    id: root
    required property PlayerHost host
    default property alias content: body.data

    Item {
        id: body
        anchors.fill: parent
    }
    Loader {
        objectName: "miniPlayerLoader"
        anchors.fill: parent
        active: root.host.minimised !== null
        sourceComponent: MiniPlayerFrame { host: root.host }
    }
}
