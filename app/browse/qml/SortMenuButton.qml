import QtQuick
import QtQuick.Controls as QQC
import Brevlin.Frame
import Brevlin.Browse

// The sort menu of a browse page: a sort icon, highlighted and labelled while the order is not
// the kind's default; the menu lists the kind's orders, the current one marked.
FocusableTapTarget {
    id: root
    required property BrowseController controller

    implicitWidth: row.implicitWidth + 24
    implicitHeight: 36
    AppToolTip { visible: root.hovered; text: qsTr("sort_title") }
    // The button sits at the trailing edge: the menu opens below it, aligned to its right side.
    onActivated: menu.popup(root, root.width - menu.width, root.height)

    Rectangle {
        anchors.fill: parent
        radius: 18
        color: !root.controller.isDefaultSort ? Theme.alpha(Theme.app.accent, 0.16)
             : root.highlighted ? Theme.app.surfaceRaised : "transparent"
        border.width: root.controller.isDefaultSort ? 0 : 1
        border.color: Theme.app.accent
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 8
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: "sort"
            size: 20
            color: root.controller.isDefaultSort ? Theme.app.textSecondary : Theme.app.accent
        }
        PlainText {
            objectName: "sortLabel"
            anchors.verticalCenter: parent.verticalCenter
            visible: !root.controller.isDefaultSort
            text: qsTr(root.controller.sortLabelKey)
            font.pixelSize: 14
            font.weight: 600
            color: Theme.app.textPrimary
        }
    }
    QQC.Menu {
        id: menu
        objectName: "sortMenu"
        // Kept inside the window whatever the button's place, on the theme's raised surface.
        margins: 8
        background: Rectangle {
            implicitWidth: 220
            color: Theme.app.surfaceRaised
            border.width: 1
            border.color: Theme.app.border
            radius: 8
        }
        Repeater {
            model: root.controller.allowedSorts
            QQC.MenuItem {
                id: entry
                required property var modelData
                height: 48
                text: qsTr(modelData.labelKey)
                checkable: true
                checked: modelData.order === root.controller.sortOrder
                // The current order is marked with the accent's check, not the toolkit's box,
                // which keeps the platform's light colours on either theme.
                indicator: Icon {
                    objectName: "sortChecked"
                    x: entry.leftPadding
                    anchors.verticalCenter: parent.verticalCenter
                    visible: entry.checked
                    name: "check"
                    size: 18
                    color: Theme.app.accent
                }
                contentItem: PlainText {
                    leftPadding: 26
                    text: entry.text
                    verticalAlignment: Text.AlignVCenter
                    color: Theme.app.textPrimary
                }
                onTriggered: root.controller.setSortIndex(modelData.order)
            }
        }
    }
}
