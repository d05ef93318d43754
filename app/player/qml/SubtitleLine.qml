import QtQuick
import Brevlin.Frame

// One subtitle line at the bottom centre of the video, in the shared subtitle style, its size
// scaled by the area it is given. Plain text: a cue's markup is shown as characters.
Item {
    id: root
    property string text
    property var subtitleStyle: ({})
    readonly property real areaScale: Math.sqrt(Math.max(0, Math.min(1, root.width * root.height / (1920 * 1080))))

    Rectangle {
        visible: root.text.length > 0
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: root.subtitleStyle.paddingBottom || 64
        width: line.implicitWidth + 16
        height: line.implicitHeight + 4
        radius: 4
        color: root.subtitleStyle.background || "transparent"
        Text {
            id: line
            objectName: "subtitleText"
            anchors.centerIn: parent
            width: Math.min(implicitWidth, root.width - (root.subtitleStyle.paddingLeft || 28) - (root.subtitleStyle.paddingRight || 28))
            text: root.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: root.subtitleStyle.color || "white"
            font.family: Theme.fontFamily
            font.pixelSize: Math.max(8, (root.subtitleStyle.fontSize || 44) * root.areaScale)
            font.weight: root.subtitleStyle.weight || 600
            lineHeight: root.subtitleStyle.lineHeight || 1.3
            style: Text.Outline
            styleColor: Qt.rgba(0, 0, 0, 0.8)
        }
    }
}
