import QtQuick
import Brevlin.Frame
import Brevlin.Collections

// The page of "category-visibility" (wide layout): the header with the back button and the
// "category_visibility_manage" title, then, in a column at most 720
// wide, the section titled "category_visibility_title" holding the body. Escape goes back.
ControllerScreen {
    id: root

    readonly property CategoryVisibilityPageController visibility: root.controller as CategoryVisibilityPageController

    focus: true
    Keys.onEscapePressed: root.visibility.back()

    Rectangle { anchors.fill: parent; color: Theme.app.background }

    CategoryVisibilityHeader {
        id: topBar
        objectName: "visibilityHeader"
        anchors { left: parent.left; right: parent.right; top: parent.top }
        onBack: root.visibility.back()
    }

    Flickable {
        anchors { left: parent.left; right: parent.right; top: topBar.bottom; bottom: parent.bottom }
        contentHeight: section.implicitHeight + 48
        clip: true

        Column {
            id: section
            x: Math.max(24, (parent.width - width) / 2)
            y: 24
            width: Math.min(720, root.width - 48)
            spacing: 16

            PlainText { text: qsTr("category_visibility_title"); font.pixelSize: 22; font.bold: true; color: Theme.app.textPrimary }
            CategoryVisibilityBody { width: parent.width; visibility: root.visibility }
        }
    }
}
