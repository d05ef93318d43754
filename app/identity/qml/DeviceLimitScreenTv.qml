import QtQuick
import Brevlin.Frame
import Brevlin.Identity

// The TV page of "device-limit": one row per device in the remote-control focus graph (up and
// down move between them, the first takes the focus); Enter on a row stops that device, unless a
// stop runs or the device has no id.
ControllerScreen {
    id: root
    readonly property DeviceLimitPage limit: root.controller as DeviceLimitPage

    Rectangle { anchors.fill: parent; color: Theme.app.background }

    TvFocusScope {
        objectName: "tvFocusScope"
        anchors.fill: parent
        route: "device-limit"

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
                    // The count, not the rows: a new state updates the rows in place, so the focus
                    // stays on the row the user pressed while its stop runs.
                    model: root.limit ? root.limit.rows.length : 0
                    delegate: TvFocusItem {
                        id: row
                        required property int index
                        readonly property var modelData: root.limit.rows[row.index] || ({})
                        readonly property color foreground: row.focused ? Theme.app.onAccent : Theme.app.textPrimary
                        objectName: "tv_device_limit_stop_" + row.modelData.deviceId
                        width: parent.width
                        height: rowContent.implicitHeight + 28
                        focusId: "tv_device_limit_stop_" + row.modelData.deviceId
                        upId: row.index > 0 ? "tv_device_limit_stop_" + root.limit.rows[row.index - 1].deviceId : ""
                        downId: row.index < repeater.count - 1 ? "tv_device_limit_stop_" + root.limit.rows[row.index + 1].deviceId : ""
                        autofocus: row.index === 0
                        onActivated: if (row.modelData.enabled) root.limit.stopDevice(row.modelData.deviceId)
                        Rectangle {
                            anchors.fill: parent
                            radius: 12
                            color: row.focused ? Theme.app.accent : Theme.scheme.surfaceContainer
                            Behavior on color { ColorAnimation { duration: 140 } }
                        }
                        Row {
                            id: rowContent
                            anchors { left: parent.left; right: parent.right; leftMargin: 20; rightMargin: 20; verticalCenter: parent.verticalCenter }
                            spacing: 12
                            Icon {
                                anchors.verticalCenter: parent.verticalCenter
                                name: row.modelData.icon || ""
                                color: row.foreground
                            }
                            Column {
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width - 24 - 12 - 12 - endItem.width
                                PlainText {
                                    width: parent.width
                                    text: row.modelData.label || ""
                                    font.weight: 700
                                    elide: Text.ElideRight
                                    color: row.foreground
                                }
                                PlainText {
                                    width: parent.width
                                    text: row.modelData.seen || ""
                                    font.pixelSize: 12
                                    elide: Text.ElideRight
                                    color: row.focused ? Theme.app.onAccent : Theme.app.textSecondary
                                }
                            }
                            Item {
                                id: endItem
                                anchors.verticalCenter: parent.verticalCenter
                                width: row.modelData.ending ? 18 : stopText.implicitWidth
                                height: 18
                                CircularProgress {
                                    objectName: "stopSpinner"
                                    anchors.centerIn: parent
                                    visible: row.modelData.ending === true
                                    size: 18
                                    stroke: 2
                                }
                                PlainText {
                                    id: stopText
                                    objectName: "stopText"
                                    anchors.verticalCenter: parent.verticalCenter
                                    visible: !row.modelData.ending && row.modelData.canStop === true
                                    text: qsTr("device_limit_stop_device")
                                    font.weight: 600
                                    color: row.foreground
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
}
