import QtQuick
import Brevlin.Frame
import Brevlin.Browse

// The page of "home" in the TV flavour: the compact shell with its three catalogue pages.
ControllerScreen {
    id: root

    Loader {
        anchors.fill: parent
        active: root.controller !== null
        sourceComponent: CompactHomeView { home: root.controller as HomeScreen }
    }
}
