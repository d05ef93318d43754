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
    readonly property var typeLabels: ({ "movie": "nav_movies", "series": "nav_series", "live": "nav_tv" })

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
                model: root.types
                delegate: ThemeButton {
                    required property string modelData
                    objectName: "chip_" + modelData
                    kind: root.selectedType === modelData ? "filled" : "outlined"
                    label: qsTr(root.typeLabels[modelData])
                    onActivated: root.visibility.selectType(modelData)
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
