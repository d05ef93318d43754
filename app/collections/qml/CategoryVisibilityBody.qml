import QtQuick
import Brevlin.Frame
import Brevlin.Collections

// The body of the category-visibility page, by the controller's state: its error, a progress
// ring, or the type chips above one check row per category of the selected type.
Column {
    id: root
    required property CategoryVisibilityPageController visibility
    property bool compact: false
    // The screen hands its controller over once the route has set it.
    readonly property string phase: root.visibility ? root.visibility.phase : "loading"
    readonly property string selectedType: root.visibility ? root.visibility.selectedType : "movie"
    readonly property var rows: root.visibility ? root.visibility.rows : []
    readonly property var types: root.visibility ? root.visibility.types : []

    spacing: 12

    PlainText {
        objectName: "visibilityError"
        visible: root.phase === "error"
        width: parent.width; wrapMode: Text.Wrap
        text: root.visibility ? root.visibility.errorText : ""
        color: Theme.app.textPrimary
    }
    CircularProgress { objectName: "visibilityProgress"; visible: root.phase === "loading" }
    Column {
        visible: root.phase === "ready"
        width: parent.width
        spacing: 12
        PlainText { width: parent.width; wrapMode: Text.Wrap; text: qsTr("category_visibility_subtitle"); color: Theme.app.textSecondary }
        Row {
            spacing: 8
            Repeater {
                // A fixed model, so a new state never rebuilds the chips (and moves the rows).
                model: [{ type: "movie", key: "nav_movies" }, { type: "series", key: "nav_series" }, { type: "live", key: "nav_tv" }]
                delegate: ThemeButton {
                    required property var modelData
                    objectName: "chip_" + modelData.type
                    visible: root.types.indexOf(modelData.type) >= 0
                    kind: root.selectedType === modelData.type ? "filled" : "outlined"
                    label: qsTr(modelData.key)
                    onActivated: root.visibility.selectType(modelData.type)
                }
            }
        }
        PlainText {
            objectName: "visibilityEmpty"
            visible: root.rows.length === 0
            text: qsTr("category_visibility_empty")
            color: Theme.app.textMuted
        }
        Repeater {
            model: root.rows
            delegate: CategoryVisibilityCheckRow {
                required property var modelData
                objectName: "categoryRow"
                width: root.width
                name: modelData.name
                visibleCategory: modelData.visible
                compact: root.compact
                onChangeRequested: root.visibility.setVisible(modelData.id, !modelData.visible)
            }
        }
    }
}
