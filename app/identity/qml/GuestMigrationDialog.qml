import QtQuick
import Brevlin.Frame

// Asks what to do with the sources of an earlier guest session: keep them on the device,
// discard them, or move them into the account.
Rectangle {
    id: root
    required property int requestId
    required property DialogPresenter presenter

    implicitWidth: 460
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
        PlainText {
            objectName: "dialogTitle"
            width: parent.width
            text: qsTr("guest_migration_title")
            wrapMode: Text.Wrap
            font: Theme.text.headlineSmall
            color: Theme.scheme.onSurface
        }
        PlainText {
            width: parent.width
            text: qsTr("guest_migration_description")
            wrapMode: Text.Wrap
            font: Theme.text.bodyMedium
            color: Theme.scheme.onSurfaceVariant
        }
        Flow {
            width: parent.width
            spacing: 8
            layoutDirection: Qt.RightToLeft
            ThemeButton {
                objectName: "moveButton"
                kind: "filled"
                label: qsTr("guest_migration_move")
                onActivated: root.presenter.close(root.requestId, "move")
            }
            FocusableTapTarget {
                objectName: "discardButton"
                implicitWidth: discardLabel.implicitWidth + 24
                implicitHeight: 40
                onActivated: root.presenter.close(root.requestId, "discard")
                Rectangle { anchors.fill: parent; radius: 20; color: Theme.alpha(Theme.status.error, parent.highlighted ? 0.10 : 0) }
                PlainText {
                    id: discardLabel
                    anchors.centerIn: parent
                    text: qsTr("guest_migration_discard")
                    color: Theme.status.error
                    font.pixelSize: 14
                    font.weight: 600
                }
            }
            ThemeButton {
                objectName: "keepButton"
                kind: "text"
                label: qsTr("guest_migration_keep_local")
                onActivated: root.presenter.close(root.requestId, "keep")
            }
        }
    }
}
