import QtQuick
import Brevlin.Frame

// The application's root: the start-up banner over the navigator, which shows the router's
// page stack ("home" is the desktop shell).
Rectangle {
    id: root

    required property AppRoot appRoot

    color: Theme.app.background

    StartupBanner {
        anchors.fill: parent
        AppNavigator {
            anchors.fill: parent
            router: root.appRoot.router
        }
    }
}
