import QtQuick
import Brevlin.Frame

// The application's root: the start-up banner over the desktop shell, whose tabs show their
// placeholders until the browse screens take them over; dialogs and toasts above everything.
Rectangle {
    id: root
    color: Theme.app.background

    StartupBanner {
        anchors.fill: parent
        DesktopShell {
            anchors.fill: parent
            shell: HomeShellModel { }
        }
    }
}
