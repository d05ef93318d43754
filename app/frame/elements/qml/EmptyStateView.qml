import QtQuick
import Brevlin.Frame

Item {
    id: root
    property string title
    property string icon
    property string subtitle
    implicitWidth: Math.max(56, titleText.implicitWidth, subtitleText.implicitWidth) + 48
    implicitHeight: column.implicitHeight + 128

    Column {
        id: column
        anchors.centerIn: parent
        width: Math.min(Math.max(56, titleText.implicitWidth, subtitleText.implicitWidth), Math.max(0, root.width - 48))
        spacing: 0
        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: root.icon
            size: 56
            color: Theme.app.textMuted
        }
        Item { width: 1; height: 16 }
        PlainText {
            id: titleText
            objectName: "emptyTitle"
            width: parent.width
            text: root.title
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 16
            color: Theme.app.textSecondary
        }
        Item { width: 1; height: 8; visible: root.subtitle.length > 0 }
        PlainText {
            id: subtitleText
            objectName: "emptySubtitle"
            visible: root.subtitle.length > 0
            width: parent.width
            text: root.subtitle
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 13
            color: Theme.app.textMuted
        }
    }
}
