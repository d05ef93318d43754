import QtQuick
import Brevlin.Frame
import Brevlin.Browse

// The page of "home": the desktop shell with a browse page in each catalogue tab.
ControllerScreen {
    id: root

    Loader {
        anchors.fill: parent
        active: root.controller !== null
        sourceComponent: HomeShellView { home: root.controller as HomeScreen }
    }
}
