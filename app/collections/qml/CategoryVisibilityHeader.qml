import QtQuick
import Brevlin.Frame

// The header of the category-visibility page: the back button and the title.
Rectangle {
    id: root
    signal back()
    implicitHeight: 68
    color: Theme.app.surface
    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.app.border }
    Row {
        x: 24
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        FocusableTapTarget {
            id: backButton
            objectName: "visibilityBack"
            width: 40
            height: 40
            AppToolTip { visible: backButton.hovered; text: qsTr("button_back") }
            onActivated: root.back()
            Icon { anchors.centerIn: parent; name: "arrow_back"; size: 22; color: Theme.app.textPrimary }
        }
        PlainText {
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("category_visibility_manage")
            font.pixelSize: 18
            font.weight: 600
            color: Theme.app.textPrimary
        }
    }
}
