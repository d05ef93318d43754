import QtQuick
import Brevlin.Frame

// The standard dialog: an optional icon, the title, the body and a row of buttons, each closing
// the dialog with its value. Outside texts stay plain.
Rectangle {
    id: root
    required property int requestId
    required property DialogPresenter presenter
    property var title: ({})
    property var body: ({})
    property var actions: []
    property string icon
    property string iconTone: "primary"

    readonly property string titleText: Texts.show(root.title, qsTr(root.title.key || ""))
    readonly property string bodyText: Texts.show(root.body, qsTr(root.body.key || ""))

    implicitWidth: 420
    implicitHeight: column.implicitHeight + 48
    radius: 20
    color: Theme.looks.cardFill
    border.width: 1
    border.color: Theme.scheme.outlineVariant

    Column {
        id: column
        x: 24
        y: 24
        width: root.width - 48
        spacing: 16
        Icon {
            visible: root.icon.length > 0
            anchors.horizontalCenter: parent.horizontalCenter
            name: root.icon
            size: 32
            color: root.iconTone === "warning" ? Theme.status.warning
                 : root.iconTone === "error" ? Theme.status.error : Theme.scheme.primary
        }
        PlainText {
            objectName: "dialogTitle"
            width: parent.width
            visible: text.length > 0
            text: root.titleText
            wrapMode: Text.Wrap
            horizontalAlignment: root.icon.length > 0 ? Text.AlignHCenter : Text.AlignLeft
            font: Theme.text.headlineSmall
            color: Theme.scheme.onSurface
        }
        PlainText {
            objectName: "dialogBody"
            width: parent.width
            visible: text.length > 0
            text: root.bodyText
            wrapMode: Text.Wrap
            font: Theme.text.bodyMedium
            lineHeight: 1.3
            color: Theme.scheme.onSurfaceVariant
        }
        Row {
            objectName: "dialogActions"
            anchors.right: parent.right
            spacing: 8
            visible: root.actions.length > 0
            Repeater {
                model: root.actions
                ThemeButton {
                    required property var modelData
                    objectName: "dialogAction"
                    kind: modelData.primary ? "filled" : "text"
                    label: Texts.show(modelData.label, qsTr(modelData.label.key || ""))
                    onActivated: root.presenter.close(root.requestId, modelData.value)
                }
            }
        }
    }
}
