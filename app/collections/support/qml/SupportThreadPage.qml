import QtQuick
import QtQuick.Controls.Basic as Controls
import Brevlin.Frame
import Brevlin.Support

// The page of "support-thread": the ticket's kind and state, the conversation oldest first, and
// the composer (one message, then the support team's answer before the next).
ControllerScreen {
    id: root
    readonly property SupportThreadPageController thread: root.controller as SupportThreadPageController
    readonly property bool loaded: root.thread && root.thread.stateKind === "loaded"
    readonly property bool ticketOpen: root.loaded && root.thread.ticket.open === true

    Rectangle { anchors.fill: parent; color: Theme.app.background }

    SupportTopBar {
        id: bar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        title: root.thread ? root.thread.title : ""
        onBack: root.thread.leave()
        CircularProgress { visible: root.loaded && root.thread.updating; size: 18; anchors.verticalCenter: parent.verticalCenter }
        ThemeButton {
            objectName: "toggleOpenButton"
            visible: root.loaded && !root.thread.updating
            label: root.ticketOpen ? qsTr("support_close_ticket") : qsTr("support_reopen_ticket")
            onActivated: root.thread.toggleOpen()
        }
    }

    Item {
        anchors { left: parent.left; right: parent.right; top: bar.bottom; bottom: parent.bottom }
        CircularProgress { anchors.centerIn: parent; visible: root.thread && root.thread.stateKind === "loading"; size: 40; stroke: 3 }
        PlainText {
            objectName: "threadError"
            anchors { fill: parent; margins: 32 }
            visible: root.thread && root.thread.stateKind === "error"
            text: root.thread ? root.thread.message : ""
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }

        Rectangle {
            id: strip
            anchors { left: parent.left; right: parent.right; top: parent.top }
            visible: root.loaded
            height: 44
            color: Theme.alpha(Theme.scheme.surfaceContainer, 0.4)
            Row {
                anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
                spacing: 8
                TicketTypeChip {
                    typeName: root.loaded ? root.thread.ticket.typeName : "request"
                    typeKey: root.loaded ? root.thread.ticket.typeKey : ""
                }
                PlainText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.ticketOpen ? qsTr("support_status_open") : qsTr("support_status_closed")
                    font.pixelSize: 12
                    color: Theme.app.textSecondary
                }
            }
        }

        ListView {
            id: messages
            objectName: "messageList"
            anchors { left: parent.left; right: parent.right; top: strip.bottom; bottom: composer.top; margins: 16 }
            visible: root.loaded
            clip: true
            spacing: 12
            model: root.thread ? root.thread.messages : []
            // The thread opens at its newest message; one that arrives later, or the user's own
            // reply, is glided to after the frame that draws it.
            property int loadedCount: -1
            onCountChanged: {
                // The controller's own word: the page's bindings may not have followed it yet.
                if (!root.thread || root.thread.stateKind !== "loaded") return
                if (messages.loadedCount < 0) Qt.callLater(messages.positionViewAtEnd)
                else if (messages.count !== messages.loadedCount) messages.glideToEnd()
                messages.loadedCount = messages.count
            }
            function glideToEnd() {
                Qt.callLater(() => {
                    if (!messages.visible) return
                    glide.stop()
                    glide.from = messages.contentY
                    glide.to = Math.max(messages.originY - messages.topMargin,
                                        messages.originY + messages.contentHeight + messages.bottomMargin - messages.height)
                    glide.start()
                })
            }
            NumberAnimation {
                id: glide
                target: messages
                property: "contentY"
                duration: 250
                easing.type: Easing.Bezier
                easing.bezierCurve: [0.0, 0.0, 0.58, 1.0, 1.0, 1.0]
            }
            delegate: Item {
                id: entry
                required property var modelData
                width: ListView.view.width
                height: bubble.height
                Rectangle {
                    id: bubble
                    objectName: entry.modelData.mine ? "userBubble" : "teamBubble"
                    anchors.right: entry.modelData.mine ? parent.right : undefined
                    anchors.left: entry.modelData.mine ? undefined : parent.left
                    width: Math.min(root.width * 0.78, Math.max(body.implicitWidth, sender.implicitWidth, time.implicitWidth) + 28)
                    height: bubbleColumn.implicitHeight + 20
                    radius: 14
                    color: entry.modelData.mine ? Theme.app.accent : Theme.scheme.surfaceContainer
                    readonly property color ink: entry.modelData.mine ? Theme.app.onAccent : Theme.app.textPrimary
                    Column {
                        id: bubbleColumn
                        anchors { left: parent.left; right: parent.right; top: parent.top; leftMargin: 14; rightMargin: 14; topMargin: 10 }
                        spacing: 4
                        PlainText {
                            id: sender
                            text: entry.modelData.mine ? qsTr("support_sender_you") : qsTr("support_sender_team")
                            font.pixelSize: 11; font.weight: 600
                            color: Theme.alpha(bubble.ink, 0.75)
                        }
                        PlainText {
                            id: body
                            width: parent.width
                            text: entry.modelData.body
                            wrapMode: Text.Wrap
                            color: bubble.ink
                        }
                        PlainText {
                            id: time
                            text: entry.modelData.time
                            font.pixelSize: 10
                            color: Theme.alpha(bubble.ink, 0.6)
                        }
                    }
                }
            }
        }
        WheelScroller { flickable: messages }

        Rectangle {
            id: composer
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            visible: root.loaded
            height: root.loaded && (root.thread.canSendReply || root.thread.sending) ? Math.max(44, Math.min(field.implicitHeight, 140)) + 16 : hint.implicitHeight + 32
            color: root.loaded && root.thread.canSendReply ? "transparent" : Theme.alpha(Theme.scheme.surfaceContainer, 0.4)
            PlainText {
                id: hint
                objectName: "composerHint"
                anchors.centerIn: parent
                visible: root.loaded && !root.thread.canSendReply && !root.thread.sending
                text: !root.ticketOpen ? qsTr("support_closed_reply_hint") : qsTr("support_awaiting_reply_hint")
                font.pixelSize: 12
                color: Theme.app.textSecondary
            }
            Row {
                anchors { fill: parent; leftMargin: 12; rightMargin: 12; topMargin: 8; bottomMargin: 8 }
                visible: root.loaded && (root.thread.canSendReply || root.thread.sending)
                spacing: 8
                Controls.TextArea {
                    id: field
                    objectName: "composerField"
                    width: parent.width - sendButton.width - 8
                    placeholderText: qsTr("support_composer_hint")
                    placeholderTextColor: Theme.app.textMuted
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    enabled: root.loaded && root.thread.canSendReply
                    color: Theme.app.textPrimary
                    font.family: Theme.fontFamily
                    onTextChanged: if (length > 1000) remove(1000, length)
                    background: Rectangle { radius: 4; color: Theme.app.surface; border.width: 1; border.color: Theme.app.border }
                }
                FocusableTapTarget {
                    id: sendButton
                    objectName: "sendButton"
                    width: 44; height: 44
                    enabled: root.loaded && root.thread.canSendReply && !root.thread.sending
                    Accessible.name: qsTr("support_submit")
                    onActivated: root.thread.submitReply(field.text)
                    Rectangle { anchors.fill: parent; radius: 22; color: sendButton.enabled ? Theme.app.accent : Theme.app.border }
                    Icon { anchors.centerIn: parent; visible: !root.thread || !root.thread.sending; name: "send"; size: 20; color: Theme.app.onAccent }
                    CircularProgress { anchors.centerIn: parent; visible: root.thread && root.thread.sending; size: 18; color: Theme.app.onAccent }
                }
            }
        }
    }

    Connections {
        target: root.thread
        function onReplySent() {
            field.clear()
            messages.glideToEnd()
        }
    }
}
