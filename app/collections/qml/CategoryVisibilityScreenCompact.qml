import QtQuick
import Brevlin.Frame
import Brevlin.Collections

// The page of "category-visibility" (compact layout): an app bar titled
// "category_visibility_title" with a back control, and the body in a scrolling area.
ControllerScreen {
    id: root

    readonly property CategoryVisibilityPageController visibility: root.controller as CategoryVisibilityPageController

    Rectangle { anchors.fill: parent; color: Theme.app.background }

    Row {
        id: appBar
        height: 56
        x: 8
        spacing: 8
        FocusableTapTarget {
            objectName: "appBarBack"
            width: 48
            height: 48
            anchors.verticalCenter: parent.verticalCenter
            onActivated: root.visibility.back()
            Icon { anchors.centerIn: parent; name: "arrow_back"; size: 24; color: Theme.app.textPrimary }
        }
        PlainText {
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("category_visibility_title")
            font.pixelSize: 20
            font.weight: 600
        }
    }
    Flickable {
        anchors { left: parent.left; right: parent.right; top: appBar.bottom; bottom: parent.bottom }
        contentHeight: body.implicitHeight + 32
        clip: true
        CategoryVisibilityBody {
            id: body
            x: 16
            y: 16
            width: parent.width - 32
            visibility: root.visibility
            compact: true
        }
    }
}
