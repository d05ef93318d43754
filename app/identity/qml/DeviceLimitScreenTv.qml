import QtQuick
import Brevlin.Frame
import Brevlin.Identity

// The TV page of "device-limit": one focusable row per device (up and down move between them,
// the first takes the focus); activating a row stops that device.
ControllerScreen {
    id: root
    readonly property DeviceLimitPage limit: root.controller as DeviceLimitPage

    Rectangle { anchors.fill: parent; color: Theme.app.background }

    CenteredScrollColumn {
        anchors.fill: parent
        maximumWidth: 640

        Column {
            width: parent.width
            spacing: 8

            Icon { anchors.horizontalCenter: parent.horizontalCenter; name: "devices"; size: 64; color: Theme.app.accent }
            PlainText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: qsTr("device_limit_headline")
                font.pixelSize: 28
                font.weight: 800
            }
            PlainText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: qsTr("device_limit_body")
                color: Theme.app.textSecondary
                font.pixelSize: 16
            }
            Item { width: 1; height: 12 }
            Repeater {
                id: repeater
                model: root.limit ? root.limit.rows : []
                delegate: FocusableTapTarget {
                    id: row
                    required property var modelData
                    required property int index
                    objectName: "tv_device_limit_stop_" + row.modelData.deviceId
                    width: parent.width
                    height: rowContent.implicitHeight + 28
                    enabled: row.modelData.enabled
                    focus: row.index === 0
                    Component.onCompleted: if (row.index === 0) row.forceActiveFocus()
                    Keys.onUpPressed: { const p = repeater.itemAt(row.index - 1); if (p) p.forceActiveFocus() }
                    Keys.onDownPressed: { const n = repeater.itemAt(row.index + 1); if (n) n.forceActiveFocus() }
                    onActivated: root.limit.stopDevice(row.modelData.deviceId)
                    Rectangle {
                        anchors.fill: parent
                        radius: 12
                        color: row.activeFocus ? Theme.app.accent : Theme.app.surfaceRaised
                        Behavior on color { ColorAnimation { duration: 140 } }
                    }
                    Row {
                        id: rowContent
                        anchors { left: parent.left; right: parent.right; leftMargin: 20; rightMargin: 20; verticalCenter: parent.verticalCenter }
                        spacing: 12
                        Icon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: row.modelData.icon
                            color: row.activeFocus ? Theme.app.onAccent : Theme.app.textPrimary
                        }
                        Column {
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - 24 - 12 - 12 - endItem.width
                            PlainText {
                                width: parent.width
                                text: row.modelData.label
                                font.weight: 700
                                elide: Text.ElideRight
                                color: row.activeFocus ? Theme.app.onAccent : Theme.app.textPrimary
                            }
                            PlainText {
                                width: parent.width
                                text: row.modelData.seen
                                font.pixelSize: 12
                                elide: Text.ElideRight
                                color: row.activeFocus ? Theme.app.onAccent : Theme.app.textSecondary
                            }
                        }
                        Item {
                            id: endItem
                            anchors.verticalCenter: parent.verticalCenter
                            width: row.modelData.ending ? 18 : stopText.implicitWidth
                            height: 18
                            CircularProgress { anchors.centerIn: parent; visible: row.modelData.ending; size: 18; stroke: 2 }
                            PlainText {
                                id: stopText
                                anchors.verticalCenter: parent.verticalCenter
                                visible: !row.modelData.ending && row.modelData.canStop
                                text: qsTr("device_limit_stop_device")
                                font.weight: 600
                                color: row.activeFocus ? Theme.app.onAccent : Theme.app.textPrimary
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
                font.pixelSize: 13
            }
            Item { width: 1; height: 20; visible: tvSupport.visible }
            PlainText {
                id: tvSupport
                visible: root.limit !== null && root.limit.supportEnabled
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: qsTr("device_limit_tv_support_note")
                color: Theme.app.textSecondary
                font.pixelSize: 13
            }
        }
    }
}
