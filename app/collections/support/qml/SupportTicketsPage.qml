import QtQuick
import QtQuick.Controls.Basic as Controls
import Brevlin.Frame
import Brevlin.Support

// The page of "support": the filter chips over the user's tickets, each with its kind, time,
// unread dot and menu, and the floating button to the open ticket or a new one. The list loads
// again from the bar's refresh action or when pulled down past its top.
ControllerScreen {
    id: root
    readonly property SupportTicketsPageController tickets: root.controller as SupportTicketsPageController

    Rectangle { anchors.fill: parent; color: Theme.app.background }

    SupportTopBar {
        id: bar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        title: qsTr("support_title")
        onBack: root.tickets.back()

        FocusableTapTarget {
            id: refresh
            objectName: "refreshButton"
            width: 40; height: 40
            enabled: root.tickets && root.tickets.stateKind !== "loading"
            opacity: refresh.enabled ? 1 : 0.5
            Accessible.name: qsTr("support_refresh")
            AppToolTip { visible: refresh.hovered; text: qsTr("support_refresh") }
            onActivated: root.tickets.load()
            Icon {
                anchors.centerIn: parent
                name: "refresh"
                color: refresh.highlighted ? Theme.app.accent : Theme.app.textPrimary
            }
        }
    }

    Item {
        anchors { left: parent.left; right: parent.right; top: bar.bottom; bottom: parent.bottom }

        CircularProgress {
            anchors.centerIn: parent
            visible: root.tickets && root.tickets.stateKind === "loading"
            size: 40
            stroke: 3
        }
        ErrorStateView {
            objectName: "ticketsError"
            anchors.fill: parent
            visible: root.tickets && root.tickets.stateKind === "error"
            message: root.tickets ? root.tickets.message : ""
            retryLabel: qsTr("button_retry")
            onRetry: root.tickets.load()
        }

        Column {
            anchors.fill: parent
            visible: root.tickets && root.tickets.stateKind === "loaded"

            Row {
                objectName: "filterBar"
                leftPadding: 12; rightPadding: 12; topPadding: 8; bottomPadding: 8
                spacing: 8
                Repeater {
                    model: ["active", "closed", "all"]
                    delegate: FocusableTapTarget {
                        id: chip
                        required property string modelData
                        readonly property bool selected: root.tickets && root.tickets.filter === chip.modelData
                        objectName: "filter_" + chip.modelData
                        width: chipText.implicitWidth + 28; height: 34
                        onActivated: root.tickets.setFilter(chip.modelData)
                        Rectangle {
                            anchors.fill: parent
                            radius: 17
                            color: chip.selected ? Theme.alpha(Theme.app.accent, 0.18) : "transparent"
                            border.width: 1
                            border.color: chip.selected ? Theme.app.accent : Theme.app.border
                        }
                        PlainText {
                            id: chipText
                            anchors.centerIn: parent
                            text: qsTr("support_filter_" + chip.modelData)
                            color: chip.selected ? Theme.app.accent : Theme.app.textSecondary
                            font.weight: 600
                        }
                    }
                }
            }

            Item {
                width: parent.width
                height: parent.height - 50

                EmptyStateView {
                    objectName: "ticketsEmpty"
                    anchors { top: parent.top; topMargin: 80; horizontalCenter: parent.horizontalCenter }
                    visible: list.count === 0
                    icon: "support_agent"
                    title: qsTr("support_empty")
                }
                ListView {
                    id: list
                    objectName: "ticketList"
                    anchors.fill: parent
                    topMargin: 8; bottomMargin: 88
                    clip: true
                    model: root.tickets ? root.tickets.tickets : []
                    delegate: SupportTicketTile {
                        width: ListView.view.width
                        page: root.tickets
                    }
                    // Pulled down more than 64 px past the top: load again on release.
                    readonly property bool pulledFar: list.contentY < list.originY - list.topMargin - 64
                    onDragEnded: if (list.pulledFar) root.tickets.load()
                }
                WheelScroller { flickable: list }
                CircularProgress {
                    objectName: "pullIndicator"
                    anchors { top: parent.top; topMargin: 40; horizontalCenter: parent.horizontalCenter }
                    visible: list.dragging && list.contentY < list.originY - list.topMargin - 8
                    opacity: list.pulledFar ? 1 : 0.5
                    size: 28
                    stroke: 2.5
                }
            }
        }
    }

    // The extended floating button: to the open ticket while there is one, else a new ticket.
    FocusableTapTarget {
        id: fab
        objectName: "primaryButton"
        readonly property bool toOpenTicket: root.tickets !== null && root.tickets.hasOpenTicket
        readonly property string label: fab.toOpenTicket ? qsTr("support_go_to_open_ticket") : qsTr("support_new_ticket")
        readonly property string icon: fab.toOpenTicket ? "forum" : "add"
        // Lifted above a toast at the window's foot (48 high for one line) while it shows.
        anchors { right: parent.right; bottom: parent.bottom; margins: 24 }
        anchors.bottomMargin: root.tickets && root.tickets.toastShown ? 24 + 56 : 24
        Behavior on anchors.bottomMargin { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
        visible: root.tickets && root.tickets.stateKind === "loaded"
        width: fabRow.implicitWidth + 36
        height: 56
        focusRadius: 16
        Accessible.name: fab.label
        onActivated: root.tickets.primaryAction()

        Rectangle {
            anchors.fill: parent
            radius: 16
            color: Theme.looks.fabBackground
        }
        Rectangle {
            anchors.fill: parent
            radius: 16
            color: Theme.alpha(Theme.looks.fabForeground, fab.highlighted ? 0.10 : 0)
        }
        Row {
            id: fabRow
            anchors.centerIn: parent
            spacing: 12
            Icon {
                objectName: "primaryButtonIcon"
                anchors.verticalCenter: parent.verticalCenter
                name: fab.icon
                size: 24
                color: Theme.looks.fabForeground
            }
            PlainText {
                anchors.verticalCenter: parent.verticalCenter
                text: fab.label
                font.pixelSize: 14
                font.weight: 600
                color: Theme.looks.fabForeground
            }
        }
    }
}
