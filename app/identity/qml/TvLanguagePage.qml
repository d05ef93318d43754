import QtQuick
import Brevlin.Frame
import Brevlin.Identity

// The "tv-language" route: one row per language; choosing one switches at once and the page
// stays, rebuilt in the new language.
FocusScope {
    id: root
    required property ScreenController page
    readonly property SettingsPage settings: (root.page as SettingsRouteController).settings

    objectName: "tvLanguagePage"
    focus: true

    Rectangle { anchors.fill: parent; color: Theme.app.background }
    Column {
        id: column
        width: Math.min(parent.width - 48, 640)
        x: (parent.width - width) / 2
        y: 32
        spacing: 6
        PlainText {
            bottomPadding: 8
            text: qsTr("language_picker_title")
            font.pixelSize: 24
            font.weight: 700
            color: Theme.app.textPrimary
        }
        Repeater {
            id: rows
            model: root.settings.languages
            TvSettingsRow {
                required property var modelData
                required property int index
                objectName: "tv_lang_" + modelData.code
                width: column.width
                icon: modelData.selected ? "check" : "language"
                selected: modelData.selected
                title: qsTr(modelData.labelKey) === modelData.nativeName ? modelData.nativeName
                                                                        : modelData.nativeName + "  ·  " + qsTr(modelData.labelKey)
                KeyNavigation.up: index > 0 ? rows.itemAt(index - 1) : null
                KeyNavigation.down: index < rows.count - 1 ? rows.itemAt(index + 1) : null
                Component.onCompleted: if (modelData.selected) forceActiveFocus()
                onActivated: root.settings.changeLocale(modelData.locale)
            }
        }
    }
}
