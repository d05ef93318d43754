import QtQuick
import Brevlin.Frame
import Brevlin.Browse

// The page of the route "content-detail" in the wide layout.
ControllerScreen {
    id: root

    readonly property ContentDetailScreen screen: root.controller as ContentDetailScreen

    ContentDetailBody {
        anchors.fill: parent
        screen: root.screen
        visible: root.screen !== null
        focus: true
    }
}
