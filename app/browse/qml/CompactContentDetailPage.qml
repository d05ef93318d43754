import QtQuick
import Brevlin.Frame
import Brevlin.Browse

// The page of the route "content-detail" in the compact layout (TV and small windows).
ControllerScreen {
    id: root

    readonly property ContentDetailScreen screen: root.controller as ContentDetailScreen

    CompactDetailView {
        anchors.fill: parent
        screen: root.screen
        visible: root.screen !== null
    }
}
