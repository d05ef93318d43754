import QtQuick
import Brevlin.Frame

// The title and subtitle of an auth page; both are localisation keys.
Column {
    id: root
    required property string titleKey
    property string subtitleKey
    property var subtitleArgs: ({})

    width: parent ? parent.width : implicitWidth
    spacing: 8

    PlainText {
        objectName: "authTitle"
        width: root.width
        text: qsTr(root.titleKey)
        font.pixelSize: 26
        font.weight: 700
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }
    PlainText {
        width: root.width
        objectName: "authSubtitle"
        visible: root.subtitleKey !== ""
        text: Texts.fill(qsTr(root.subtitleKey), root.subtitleArgs)
        font.pixelSize: 14
        lineHeight: 1.4
        color: Theme.app.textSecondary
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }
}
