import QtQuick
import Brevlin.Frame

// The notice that protected storage is unavailable: a strip for the bottom edge of the window,
// shown from the notice on for the rest of the run (changes are kept only in memory meanwhile).
Rectangle {
    id: root

    // The notice's translation key; empty: nothing to say.
    required property string noticeKey

    visible: root.noticeKey !== ""
    implicitHeight: Math.max(28, text.implicitHeight + 10)
    color: Theme.status.warning

    Row {
        anchors.centerIn: parent
        width: Math.min(implicitWidth, root.width - 32)
        spacing: 8
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: "warning"
            size: 16
            color: "#1A1A1A"
        }
        PlainText {
            id: text
            objectName: "storageNoticeText"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, root.width - 56)
            wrapMode: Text.Wrap
            text: root.noticeKey !== "" ? qsTr(root.noticeKey) : ""
            font: Theme.text.labelMedium
            color: "#1A1A1A"
        }
    }
}
