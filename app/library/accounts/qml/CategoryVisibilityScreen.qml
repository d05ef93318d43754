import QtQuick
import QtQuick.Controls
import Brevlin.Frame
import Brevlin.Accounts

// The page of "category-visibility" (wide layout): a back bar, then the categories of the chosen
// type with a switch each, in a column at most 720 wide.
ControllerScreen {
    id: root

    readonly property CategoryVisibilityPage visibility: root.controller as CategoryVisibilityPage

    focus: true
    Keys.onEscapePressed: root.visibility.back()

    Rectangle { anchors.fill: parent; color: Theme.app.background }

    Rectangle {
        id: topBar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 68
        color: Theme.app.surface
        Rectangle { anchors { left: parent.left; right: parent.right; bottom: parent.bottom } height: 1; color: Theme.app.border }
        TopBarTextButton {
            objectName: "backButton"
            anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
            icon: "arrow_back"
            label: qsTr("category_visibility_title")
            onActivated: root.visibility.back()
        }
    }

    Flickable {
        anchors { left: parent.left; right: parent.right; top: topBar.bottom; bottom: parent.bottom }
        contentHeight: body.implicitHeight + 48
        clip: true

        Column {
            id: body
            x: Math.max(24, (parent.width - width) / 2)
            y: 24
            width: Math.min(720, root.width - 48)
            spacing: 16

            PlainText { text: qsTr("category_visibility_title"); font.pixelSize: 22; font.bold: true; color: Theme.app.textPrimary }
            PlainText {
                objectName: "visibilityError"
                visible: root.visibility.phase === "error"
                width: parent.width; wrapMode: Text.Wrap
                text: root.visibility.errorText
                color: Theme.app.textPrimary
            }
            CircularProgress { visible: root.visibility.phase === "loading" }
            Column {
                visible: root.visibility.phase === "ready"
                width: parent.width
                spacing: 12
                PlainText { width: parent.width; wrapMode: Text.Wrap; text: qsTr("category_visibility_subtitle"); color: Theme.app.textSecondary }
                Row {
                    spacing: 8
                    Repeater {
                        model: [{ type: "movie", key: "nav_movies" }, { type: "series", key: "nav_series" }, { type: "live", key: "nav_tv" }]
                        delegate: ThemeButton {
                            required property var modelData
                            objectName: "chip_" + modelData.type
                            kind: root.visibility.selectedType === modelData.type ? "filled" : "outlined"
                            label: qsTr(modelData.key)
                            onActivated: root.visibility.selectType(modelData.type)
                        }
                    }
                }
                PlainText {
                    objectName: "visibilityEmpty"
                    visible: root.visibility.rows.length === 0
                    text: qsTr("category_visibility_empty")
                    color: Theme.app.textMuted
                }
                Repeater {
                    model: root.visibility.rows
                    delegate: Item {
                        required property var modelData
                        objectName: "categoryRow"
                        width: body.width
                        height: 48
                        PlainText {
                            anchors { left: parent.left; right: toggle.left; verticalCenter: parent.verticalCenter }
                            elide: Text.ElideRight
                            text: modelData.name
                            color: Theme.app.textPrimary
                        }
                        Switch {
                            id: toggle
                            objectName: "categorySwitch"
                            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                            checked: modelData.visible
                            onToggled: root.visibility.setVisible(modelData.id, checked)
                        }
                    }
                }
            }
        }
    }
}
