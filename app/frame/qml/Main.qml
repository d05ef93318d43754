import QtQuick
import Brevlin.Frame

// The application's root: the start-up banner over the navigator, which shows the router's
// page stack ("home" is the desktop shell) with the program's overlay over every route (the
// mini player), the offline and storage notices above the pages, and the dialog and toast layers
// above everything.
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
        RouteOverlayLayer {
            objectName: "routeOverlay"
            anchors.fill: parent
            overlay: root.appRoot.routeOverlay
        }
    }

    // Above every page: the offline strip at the top and the storage notice at the bottom.
    OfflineBanner {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        connectivity: root.appRoot.connectivity
    }
    StorageNoticeStrip {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        noticeKey: root.appRoot.storageNotice
    }

    // Above those: the one modal barrier with its dialogs, then the toast.
    DialogLayer {
        presenter: root.appRoot.dialogs
    }
    ToastLayer {
        host: root.appRoot.toasts
    }
}
