import QtQuick
import QtQuick.Controls.Basic as Controls
import Brevlin.Frame
import Brevlin.Support

// The page of "support-ticket-create": the kind, the subject and the first message, checked on
// submit; the form keeps its texts when a submission fails.
ControllerScreen {
    id: root
    readonly property SupportTicketCreatePageController form: root.controller as SupportTicketCreatePageController
    readonly property bool submitting: root.form && root.form.status === "submitting"
    property string subjectError
    property string messageError

    function submit() {
        root.forceActiveFocus()
        root.subjectError = subject.text.trim().length === 0 ? "support_subject_required" : ""
        root.messageError = message.text.trim().length === 0 ? "support_message_required" : ""
        if (root.subjectError === "" && root.messageError === "") root.form.submit(subject.text, message.text)
    }

    Rectangle { anchors.fill: parent; color: Theme.app.background }

    SupportTopBar {
        id: bar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        title: qsTr("support_new_ticket")
        onBack: root.form.back()
    }

    Flickable {
        id: form
        anchors { left: parent.left; right: parent.right; top: bar.bottom; bottom: parent.bottom }
        contentHeight: formColumn.implicitHeight + 40
        clip: true
        Column {
            id: formColumn
            x: 20; y: 20
            width: Math.min(parent.width - 40, 720)
            spacing: 8

            PlainText { text: qsTr("support_type_label"); font.weight: 600; color: Theme.app.textSecondary }
            Flow {
                width: parent.width
                spacing: 8
                Repeater {
                    model: root.form ? root.form.types : []
                    delegate: FocusableTapTarget {
                        id: chip
                        required property string modelData
                        readonly property bool selected: root.form && root.form.type === chip.modelData
                        objectName: "type_" + chip.modelData
                        enabled: !root.submitting
                        width: chipText.implicitWidth + 28; height: 34
                        onActivated: root.form.selectType(chip.modelData)
                        Rectangle {
                            anchors.fill: parent; radius: 17
                            color: chip.selected ? Theme.alpha(Theme.app.accent, 0.18) : "transparent"
                            border.width: 1; border.color: chip.selected ? Theme.app.accent : Theme.app.border
                        }
                        PlainText {
                            id: chipText
                            anchors.centerIn: parent
                            text: qsTr("support_type_" + chip.modelData)
                            color: chip.selected ? Theme.app.accent : Theme.app.textSecondary
                            font.weight: 600
                        }
                    }
                }
            }
            Item { width: 1; height: 12 }
            PlainText { text: qsTr("support_subject_label"); color: Theme.app.textSecondary }
            Controls.TextField {
                id: subject
                objectName: "subjectField"
                width: parent.width
                placeholderText: qsTr("support_subject_hint")
                placeholderTextColor: Theme.app.textMuted
                maximumLength: root.form ? root.form.subjectLimit : 120
                enabled: !root.submitting
                color: Theme.app.textPrimary
                font.family: Theme.fontFamily
                onAccepted: message.forceActiveFocus()
                background: Rectangle { radius: 4; color: Theme.app.surface; border.width: 1; border.color: root.subjectError ? Theme.scheme.error : Theme.app.border }
            }
            PlainText { objectName: "subjectError"; visible: root.subjectError !== ""; text: qsTr(root.subjectError); color: Theme.scheme.error; font.pixelSize: 12 }
            Item { width: 1; height: 4 }
            PlainText { text: qsTr("support_message_label"); color: Theme.app.textSecondary }
            Controls.TextArea {
                id: message
                objectName: "messageField"
                width: parent.width
                height: Math.max(5 * 22, Math.min(implicitHeight, 10 * 22))
                placeholderText: qsTr("support_message_hint")
                placeholderTextColor: Theme.app.textMuted
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                enabled: !root.submitting
                color: Theme.app.textPrimary
                font.family: Theme.fontFamily
                onTextChanged: if (root.form && length > root.form.messageLimit) remove(root.form.messageLimit, length)
                background: Rectangle { radius: 4; color: Theme.app.surface; border.width: 1; border.color: root.messageError ? Theme.scheme.error : Theme.app.border }
            }
            PlainText { objectName: "messageError"; visible: root.messageError !== ""; text: qsTr(root.messageError); color: Theme.scheme.error; font.pixelSize: 12 }
            Item { width: 1; height: 16 }
            ThemeButton {
                objectName: "submitButton"
                width: parent.width
                kind: "filled"
                enabled: !root.submitting
                label: root.submitting ? "" : qsTr("support_submit")
                onActivated: root.submit()
                CircularProgress { anchors.centerIn: parent; visible: root.submitting; size: 20; color: Theme.app.onAccent }
            }
        }
    }
    WheelScroller { flickable: form }
}
