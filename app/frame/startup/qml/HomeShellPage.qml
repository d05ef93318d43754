import QtQuick
import Brevlin.Frame

// The page of "home": the desktop shell.
ControllerScreen {
    id: root

    DesktopShell {
        anchors.fill: parent
        shell: HomeShellModel { }
    }
}
