import QtQuick
import QtQuick.Controls as QQC
import Brevlin.Frame
import Brevlin.Identity

// The compact list's language choice: one row per language, the current one checked.
QQC.Popup {
    id: root
    required property SettingsPage settings

    objectName: "languagePickerSheet"
    modal: true
    padding: 0
    width: parent ? parent.width : 360
    height: Math.min(column.implicitHeight, parent ? parent.height * 0.8 : 480)
    y: parent ? parent.height - height : 0
    background: Rectangle { color: Theme.app.surface; radius: 12 }

    Flickable {
        id: languages
        anchors.fill: parent
        contentHeight: column.implicitHeight
        clip: true
        Column {
            id: column
            width: parent.width
            PlainText {
                x: 16
                topPadding: 16
                bottomPadding: 8
                text: qsTr("language_picker_title")
                font.pixelSize: 17
                font.weight: 700
                color: Theme.app.textPrimary
            }
            Repeater {
                model: root.settings.languages
                SettingsListEntry {
                    required property var modelData
                    objectName: "languageRow_" + modelData.code
                    width: column.width
                    icon: "language"
                    title: modelData.nativeName
                    subtitle: qsTr(modelData.labelKey) === modelData.nativeName ? "" : qsTr(modelData.labelKey)
                    trailingIcon: modelData.selected ? "check" : ""
                    onActivated: {
                        const locale = modelData.locale
                        root.close()
                        root.settings.changeLocale(locale)
                    }
                }
            }
        }
    }
    WheelScroller { flickable: languages }
}
