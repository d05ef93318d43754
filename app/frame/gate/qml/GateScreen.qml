import QtQuick
import Brevlin.Frame

// The "app-gate" screen: maintenance or a required update. It has no way back; the redirect
// takes it away when the configuration no longer asks for it.
Rectangle {
    id: root
    required property GateModel gate
    readonly property var content: root.gate.content
    color: Theme.app.background

    CenteredScrollColumn {
        anchors.fill: parent
        maximumWidth: 520
        inset: 24

        Column {
            width: parent.width
            spacing: 0
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 96
                height: 96
                radius: 48
                color: Theme.alpha(Theme.app.accent, 0.14)
                Icon {
                    objectName: "gateIcon"
                    anchors.centerIn: parent
                    name: root.content.icon
                    size: 52
                    color: Theme.app.accent
                }
            }
            Item { width: 1; height: 28 }
            PlainText {
                objectName: "gateTitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: Texts.show(root.content.title, qsTr(root.content.title.key || ""))
                font: Theme.text.displaySmall
                color: Theme.app.textPrimary
            }
            Item { width: 1; height: 12 }
            PlainText {
                objectName: "gateBody"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                lineHeight: 1.3
                text: Texts.show(root.content.body, qsTr(root.content.body.key || ""))
                font: Theme.text.bodyLarge
                color: Theme.app.textSecondary
            }
            Item { width: 1; height: 24; visible: root.content.hasDetail }
            Rectangle {
                objectName: "gateDetailBox"
                visible: root.content.hasDetail
                width: parent.width
                height: detail.implicitHeight + 32
                radius: 12
                color: Theme.app.surface
                border.width: 1
                border.color: Theme.app.border
                PlainText {
                    id: detail
                    objectName: "gateDetail"
                    x: 16
                    y: 16
                    width: parent.width - 32
                    wrapMode: Text.Wrap
                    lineHeight: 1.3
                    text: root.content.hasDetail ? Texts.show(root.content.detail, qsTr(root.content.detail.key || "")) : ""
                    font: Theme.text.bodyMedium
                    color: Theme.app.textSecondary
                }
            }
            Item { width: 1; height: 32 }
            ActionButton {
                objectName: "gateUpdate"
                visible: root.content.hasStoreLink
                width: parent.width
                icon: "system_update"
                label: qsTr("app_gate_update_action")
                primary: true
                autofocus: true
                onActivated: root.gate.openStoreLink()
            }
            Item { width: 1; height: 12; visible: root.content.hasStoreLink }
            ActionButton {
                objectName: "gateRetry"
                width: parent.width
                icon: "refresh"
                label: root.gate.loading ? qsTr("app_gate_retry_working") : qsTr("app_gate_retry")
                loading: root.gate.loading
                onActivated: root.gate.retry()
            }
            Item { width: 1; height: 28 }
            PlainText {
                objectName: "gateVersion"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: Texts.fill(qsTr("app_gate_current_version"), { version: root.gate.versionLabel })
                font: Theme.text.bodySmall
                color: Theme.app.textMuted
            }
        }
    }
}
