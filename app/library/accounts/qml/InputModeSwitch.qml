import QtQuick
import Brevlin.Frame
import Brevlin.Accounts

// The input-mode switch: one playlist URL field or separate fields. Absent while the playlist
// mode is switched off, since the separate fields are then the only choice.
Row {
    id: root
    required property AccountManagementController page

    visible: root.page.playlistModeAvailable
    spacing: 8
    ThemeButton {
        objectName: "modeM3u"
        kind: root.page.playlistMode ? "filled" : "text"
        label: qsTr("account_input_mode_m3u")
        onActivated: root.page.playlistMode = true
    }
    ThemeButton {
        objectName: "modeManual"
        kind: root.page.playlistMode ? "text" : "filled"
        label: qsTr("account_input_mode_manual")
        onActivated: root.page.playlistMode = false
    }
}
