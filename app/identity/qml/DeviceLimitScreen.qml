import QtQuick
import Brevlin.Frame
import Brevlin.Identity

// The desktop page of "device-limit": the headline, why, the active devices with a stop control
// each, and a note; a support action in the bar while support is on.
ControllerScreen {
    id: root
    readonly property DeviceLimitPage limit: root.controller as DeviceLimitPage

    Keys.onEscapePressed: if (root.limit) root.limit.back()

    Rectangle { anchors.fill: parent; color: Theme.app.background }

    Rectangle {
        id: bar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 64
        color: Theme.app.surface
        Rectangle { anchors { left: parent.left; right: parent.right; bottom: parent.bottom } height: 1; color: Theme.app.border }
        FocusableTapTarget {
            id: backButton
            objectName: "backButton"
            anchors { left: parent.left; leftMargin: 12; verticalCenter: parent.verticalCenter }
            width: 40; height: 40
            Accessible.name: qsTr("button_back")
            onActivated: root.limit.back()
            Icon { anchors.centerIn: parent; name: "arrow_back"; color: backButton.highlighted ? Theme.app.accent : Theme.app.textPrimary }
        }
        PlainText {
            anchors { left: backButton.right; leftMargin: 12; right: supportButton.left; rightMargin: 12; verticalCenter: parent.verticalCenter }
            text: qsTr("device_limit_title")
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: 20
            font.weight: 700
        }
        ThemeButton {
            id: supportButton
            objectName: "supportButton"
            visible: root.limit !== null && root.limit.supportEnabled
            width: root.limit !== null && root.limit.supportEnabled ? supportRow.implicitWidth + 24 : 0
            anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
            kind: "text"
            label: ""
            onActivated: root.limit.openSupport()
            Row {
                id: supportRow
                anchors.centerIn: parent
                spacing: 6
                Icon { name: "support_agent"; size: 18; color: Theme.looks.textButton.foreground; anchors.verticalCenter: parent.verticalCenter }
                PlainText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("support_title")
                    font.weight: 600
                    color: Theme.looks.textButton.foreground
                }
            }
        }
    }

    CenteredScrollColumn {
        anchors { left: parent.left; right: parent.right; top: bar.bottom; bottom: parent.bottom }
        maximumWidth: 460 + 48
        inset: 24

        Column {
            width: parent.width
            spacing: 0

            Icon { anchors.horizontalCenter: parent.horizontalCenter; name: "devices"; size: 56; color: Theme.app.accent }
            Item { width: 1; height: 16 }
            PlainText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: qsTr("device_limit_headline")
                font.pixelSize: 24
                font.weight: 700
            }
            Item { width: 1; height: 8 }
            PlainText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: qsTr("device_limit_body")
                color: Theme.app.textSecondary
            }
            Item { width: 1; height: 20; visible: list.visible }
            Rectangle {
                id: list
                objectName: "deviceList"
                visible: root.limit !== null && root.limit.rows.length > 0
                width: parent.width
                height: rows.implicitHeight
                radius: 12
                color: Theme.app.surfaceRaised
                Column {
                    id: rows
                    width: parent.width
                    Repeater {
                        model: root.limit ? root.limit.rows : []
                        delegate: Item {
                            id: row
                            required property var modelData
                            objectName: "device_" + row.modelData.deviceId
                            width: rows.width
                            height: Math.max(56, texts.implicitHeight + 16)
                            Icon {
                                id: platformIcon
                                anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
                                name: row.modelData.icon
                                color: Theme.app.textPrimary
                            }
                            Column {
                                id: texts
                                anchors { left: platformIcon.right; leftMargin: 16; right: stop.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
                                PlainText {
                                    width: parent.width
                                    text: row.modelData.label
                                    maximumLineCount: 2
                                    wrapMode: Text.Wrap
                                    elide: Text.ElideRight
                                    font.weight: 600
                                }
                                PlainText {
                                    width: parent.width
                                    text: row.modelData.seen
                                    maximumLineCount: 2
                                    wrapMode: Text.Wrap
                                    elide: Text.ElideRight
                                    color: Theme.app.textSecondary
                                    font.pixelSize: 13
                                }
                            }
                            Item {
                                id: stop
                                anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
                                width: row.modelData.canStop ? (row.modelData.ending ? 20 : stopButton.implicitWidth) : 0
                                height: 40
                                CircularProgress {
                                    objectName: "stopSpinner"
                                    anchors.centerIn: parent
                                    visible: row.modelData.canStop && row.modelData.ending
                                    size: 20
                                    stroke: 2
                                }
                                ThemeButton {
                                    id: stopButton
                                    objectName: "stopButton"
                                    anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                                    visible: row.modelData.canStop && !row.modelData.ending
                                    enabled: row.modelData.enabled
                                    kind: "outlined"
                                    implicitWidth: stopLabel.implicitWidth + 52
                                    label: ""
                                    onActivated: root.limit.stopDevice(row.modelData.deviceId)
                                    Row {
                                        anchors.centerIn: parent
                                        spacing: 6
                                        Icon { name: "stop"; size: 18; color: stopLabel.color; anchors.verticalCenter: parent.verticalCenter }
                                        PlainText {
                                            id: stopLabel
                                            anchors.verticalCenter: parent.verticalCenter
                                            text: qsTr("device_limit_stop_device")
                                            font.weight: 600
                                            color: stopButton.enabled ? Theme.looks.outlinedButton.foreground : Theme.looks.outlinedButton.disabledForeground
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
            Item { width: 1; height: 12 }
            PlainText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: qsTr("device_limit_stop_note")
                color: Theme.app.textSecondary
                font.pixelSize: 12
            }
        }
    }
}
