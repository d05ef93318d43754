import QtQuick
import Brevlin.Frame

// The application's root: the start-up banner over the navigator, which shows the router's
// page stack ("home" is the desktop shell), with the dialog and toast layers above it.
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

    // Above every page: the one modal barrier with its dialogs, then the toast.
    DialogLayer {
        presenter: root.appRoot.dialogs
    }
    ToastLayer {
        host: root.appRoot.toasts
    }
}
