import QtQuick
import Brevlin.Frame
import Brevlin.Accounts

// The input-mode switch: a segmented control of one playlist URL field or separate fields, the
// current one selected and none deselectable. Absent while the playlist mode is switched off,
// since the separate fields are then the only choice.
Rectangle {
    id: root
    required property AccountManagementController page

    visible: root.page.playlistModeAvailable
    width: parent ? parent.width : 360
    height: 40
    radius: 8
    color: "transparent"
    border.width: 1
    border.color: Theme.app.border

    Row {
        anchors.fill: parent
        anchors.margins: 1
        Repeater {
            model: [{ name: "modeM3u", key: "account_input_mode_m3u", icon: "link", m3u: true },
                    { name: "modeManual", key: "account_input_mode_manual", icon: "tune", m3u: false }]
            delegate: FocusableTapTarget {
                id: segment
                required property var modelData
                required property int index
                readonly property bool selected: root.page.playlistMode === segment.modelData.m3u
                objectName: segment.modelData.name
                width: (root.width - 2) / 2
                height: parent.height
                Accessible.role: Accessible.RadioButton
                Accessible.checked: segment.selected
                Accessible.name: qsTr(segment.modelData.key)
                onActivated: root.page.playlistMode = segment.modelData.m3u

                Rectangle {
                    anchors.fill: parent
                    radius: 7
                    color: segment.selected ? Theme.alpha(Theme.app.accent, 0.18)
                           : segment.highlighted ? Theme.alpha(Theme.app.textPrimary, 0.06) : "transparent"
                }
                Rectangle {
                    visible: segment.index === 1
                    anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
                    width: 1
                    color: Theme.app.border
                }
                Row {
                    anchors.centerIn: parent
                    spacing: 8
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: segment.modelData.icon
                        size: 18
                        color: segment.selected ? Theme.app.accent : Theme.app.textSecondary
                    }
                    PlainText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTr(segment.modelData.key)
                        color: segment.selected ? Theme.app.accent : Theme.app.textPrimary
                        font.weight: 600
                    }
                }
            }
        }
    }
}
