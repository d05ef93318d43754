import QtQuick
import Brevlin.Frame
import Brevlin.Player

// Over every route (the frame places it above the navigator, filling the window): the mini player
// while the host holds a minimised page, and nothing at all otherwise.
Item {
    id: root
    required property PlayerHost host

    Loader {
        objectName: "miniPlayerLoader"
        anchors.fill: parent
        active: root.host.minimised !== null
        sourceComponent: MiniPlayerFrame { host: root.host }
    }
}
