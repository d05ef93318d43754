import QtQuick
import Brevlin.Frame

// A ticket's kind in its own colour, on the same colour at 12 %.
Rectangle {
    id: root
    required property string typeName
    required property string typeKey
    readonly property color tone: root.typeName === "bug" ? Theme.scheme.error
                                : root.typeName === "complaint" ? "#FFB300"
                                : root.typeName === "review" ? Theme.status.info
                                : root.typeName === "thanks" ? Theme.status.success
                                : Theme.app.accent

    implicitWidth: label.implicitWidth + 16
    implicitHeight: label.implicitHeight + 6
    radius: 6
    color: Theme.alpha(root.tone, 0.12)
    PlainText {
        id: label
        anchors.centerIn: parent
        text: qsTr(root.typeKey)
        font.pixelSize: 12
        font.weight: 600
        color: root.tone
    }
}
