import QtQuick
import Brevlin.Frame
import Brevlin.Browse

// One catalogue tab of the desktop shell, by the home content state: the error view (its retry
// runs the same recovery as the compact shell's), the loading placeholder, or the browse page
// (made as the catalogue or home's first screen arrives, shown once its list is sorted).
Item {
    id: root
    required property HomeScreen home
    required property BrowseController controller
    required property BrowseGridModel grid
    required property BrowseEntriesModel entries
    required property string contentType
    required property string fallbackIcon

    readonly property int kind: root.home.content.kind

    ErrorStateView {
        objectName: "homeError"
        anchors.fill: parent
        visible: root.kind === HomeContentController.HomeError
        message: qsTr(root.home.content.errorKey)
        retryLabel: qsTr("button_retry")
        onRetry: root.home.retry()
    }
    HomeLoadingPlaceholder {
        objectName: "homeLoading"
        anchors.fill: parent
        visible: (root.kind === HomeContentController.HomeInitial || root.kind === HomeContentController.HomeLoading)
                 && !root.controller.firstScreen || root.controller.listing
    }
    Loader {
        anchors.fill: parent
        active: root.kind === HomeContentController.HomeLoaded || root.controller.firstScreen
        visible: !root.controller.listing
        sourceComponent: ContentGrid {
            controller: root.controller
            grid: root.grid
            entries: root.entries
            fallbackIcon: root.fallbackIcon
            onOpened: (row) => root.home.openContentDetail(root.contentType, row)
        }
    }
}
