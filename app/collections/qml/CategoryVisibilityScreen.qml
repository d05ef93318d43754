import QtQuick
import Brevlin.Frame
import Brevlin.Collections

// The page of "category-visibility" (wide layout): a back bar, then, in a column at most 720
// wide, the section titled "category_visibility_title" holding the body. Escape goes back.
ControllerScreen {
    id: root

    readonly property CategoryVisibilityPageController visibility: root.controller as CategoryVisibilityPageController

    focus: true
    Keys.onEscapePressed: root.visibility.back()

    Rectangle { anchors.fill: parent; color: Theme.app.background }

    Rectangle {
        id: topBar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 68
        color: Theme.app.surface
        Rectangle { anchors { left: parent.left; right: parent.right; bottom: parent.bottom } height: 1; color: Theme.app.border }
        FocusableTapTarget {
            id: backButton
            objectName: "backButton"
            anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
            implicitWidth: backRow.implicitWidth + 24
            implicitHeight: 40
            onActivated: root.visibility.back()
            Rectangle {
                anchors.fill: parent
                radius: 8
                color: backButton.highlighted ? Theme.app.surfaceRaised : "transparent"
            }
            Row {
                id: backRow
                anchors.centerIn: parent
                spacing: 8
                Icon { name: "arrow_back"; size: 20; color: Theme.app.textSecondary; anchors.verticalCenter: parent.verticalCenter }
                PlainText {
                    text: qsTr("button_back")
                    font.pixelSize: 14
                    font.weight: 600
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }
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
