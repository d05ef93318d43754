import QtQuick
import Brevlin.Frame

// The brand logo: the vector mark and, when asked, the product name. The name is white on the
// dark look and the scheme's on-surface colour on the light one, where white would vanish. It
// yields space before the mark does.
Item {
    id: root
    property real iconSize: 30
    property real fontSize: 21
    property real gap: 8
    property bool showName: true

    implicitWidth: mark.width + (root.showName ? root.gap + name.implicitWidth : 0)
    implicitHeight: Math.max(mark.height, root.showName ? name.implicitHeight : 0)
    clip: true

    Image {
        id: mark
        objectName: "brandMark"
        anchors.verticalCenter: parent.verticalCenter
        width: root.iconSize
        height: root.iconSize
        sourceSize: Qt.size(root.iconSize * 2, root.iconSize * 2)
        source: "qrc:/qt/qml/Brevlin/Frame/branding/icon_master.svg"
        smooth: true
    }
    PlainText {
        id: name
        objectName: "brandName"
        visible: root.showName
        anchors.left: mark.right
        anchors.leftMargin: root.gap
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(0, root.width - mark.width - root.gap)
        text: "Brevlin"
        wrapMode: Text.NoWrap
        elide: Text.ElideNone
        clip: true
        color: Theme.dark ? "#FFFFFF" : Theme.scheme.onSurface
        font.pixelSize: root.fontSize
        font.weight: 700
        font.letterSpacing: 0.5
    }
}
