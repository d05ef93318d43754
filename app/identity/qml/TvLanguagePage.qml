import QtQuick
import Brevlin.Frame
import Brevlin.Identity

// The "tv-language" route: one pill per language in the remote-control focus graph; the current
// one is marked and takes the first focus. Choosing one switches at once and the page stays,
// rebuilt in the new language.
ControllerScreen {
    id: root
    readonly property SettingsRouteController route: root.controller as SettingsRouteController
    readonly property SettingsPage settings: root.route ? root.route.settings : null
    readonly property var languages: root.settings ? root.settings.languages : []
    // With a language none of the entries speaks, the first entry takes the focus, so the remote
    // still reaches the list.
    readonly property bool noneSelected: !root.languages.some(l => l.selected)

    objectName: "tvLanguagePage"

    Rectangle { anchors.fill: parent; color: Theme.app.background }
    TvFocusScope {
        objectName: "tvFocusScope"
        anchors.fill: parent
        route: "tv-language"
        Flickable {
            id: scroller
            anchors.fill: parent
            contentHeight: column.implicitHeight + 64
            boundsBehavior: Flickable.StopAtBounds
            Column {
                id: column
                width: Math.min(scroller.width - 48, 640)
                x: (scroller.width - width) / 2
                y: 32
                spacing: 6
                PlainText {
                    x: 16
                    bottomPadding: 8
                    text: qsTr("language_picker_title")
                    font.pixelSize: 24
                    font.weight: 700
                    color: Theme.app.textPrimary
                }
                Repeater {
                    model: root.languages
                    FocusPillButton {
                        required property var modelData
                        required property int index
                        readonly property string translated: qsTr(modelData.labelKey)
                        objectName: "tv_lang_" + modelData.code
                        width: column.width
                        focusId: "tv_lang_" + modelData.code
                        upId: index > 0 ? "tv_lang_" + root.languages[index - 1].code : ""
                        downId: index < root.languages.length - 1 ? "tv_lang_" + root.languages[index + 1].code : ""
                        autofocus: modelData.selected || (root.noneSelected && index === 0)
                        icon: modelData.selected ? "check" : "language"
                        selected: modelData.selected
                        label: translated === modelData.nativeName ? modelData.nativeName
                                                                   : modelData.nativeName + "  ·  " + translated
                        onActivated: root.settings.changeLocale(modelData.locale)
                    }
                }
            }
        }
    }
}
