import QtQuick
import Brevlin.Frame

// The remote-control confirmation: a focus graph of its own with two pills side by side, each
// the other's neighbour. Cancel takes the first focus and closes with false, the confirm pill
// closes with true; a dismissal (back, the barrier) gives no answer, which counts as false.
Rectangle {
    id: root
    required property int requestId
    required property DialogPresenter presenter
    property var title: ({})
    property var message: ({})
    property var confirmLabel: ({})

    objectName: "tvConfirmDialog"
    implicitWidth: 520
    implicitHeight: column.implicitHeight + 56
    radius: 20
    color: Theme.looks.cardFill
    border.width: 1
    border.color: Theme.scheme.outlineVariant

    TvFocusScope {
        objectName: "tvConfirmScope"
        anchors.fill: parent
        Column {
            id: column
            x: 28
            y: 28
            width: root.width - 56
            spacing: 16
            Icon {
                name: "logout"
                size: 32
                color: Theme.scheme.primary
            }
            PlainText {
                objectName: "dialogTitle"
                width: parent.width
                wrapMode: Text.Wrap
                text: Texts.show(root.title, qsTr(root.title.key || ""))
                font: Theme.text.headlineSmall
                color: Theme.scheme.onSurface
            }
            PlainText {
                objectName: "dialogBody"
                width: parent.width
                wrapMode: Text.Wrap
                text: Texts.show(root.message, qsTr(root.message.key || ""))
                font: Theme.text.bodyLarge
                lineHeight: 1.3
                color: Theme.scheme.onSurfaceVariant
            }
            Row {
                anchors.right: parent.right
                spacing: 12
                TvPillButton {
                    objectName: "tv_confirm_cancel"
                    focusId: "tv_confirm_cancel"
                    rightId: "tv_confirm_ok"
                    label: qsTr("button_cancel")
                    onTriggered: root.presenter.close(root.requestId, false)
                }
                TvDangerPillButton {
                    objectName: "tv_confirm_ok"
                    focusId: "tv_confirm_ok"
                    leftId: "tv_confirm_cancel"
                    icon: "logout"
                    label: Texts.show(root.confirmLabel, qsTr(root.confirmLabel.key || ""))
                    onTriggered: root.presenter.close(root.requestId, true)
                }
            }
        }
    }
}
