import QtQuick
import Brevlin.Frame

// The focusable pill of the remote-control focus graph (the TV settings list, the TV language
// page): the accent fill while focused, a faint accent while selected; compact keeps only the
// icon, the label fading out. Activation (pointer or the graph's activate) emits `activated`.
TvFocusItem {
    id: root
    property string label
    property string icon
    property bool selected: false
    property bool compact: false

    readonly property color foreground: root.focused ? Theme.scheme.onPrimary : Theme.scheme.onSurface
    readonly property real labelShown: root.compact ? 0 : 1
    property real labelOpacity: root.labelShown
    Behavior on labelOpacity { NumberAnimation { duration: 260; easing.type: Easing.OutCubic } }

    implicitWidth: 14 + content.width + (root.compact ? 8 : 14)
    implicitHeight: 10 + Math.max(22, label.implicitHeight) + 10

    Rectangle {
        objectName: "pill"
        anchors.fill: parent
        radius: 10
        color: root.focused ? Theme.scheme.primary : root.selected ? Theme.alpha(Theme.scheme.primary, 0.16) : "transparent"
        Behavior on color { ColorAnimation { duration: 140; easing.type: Easing.OutQuad } }
    }
    Item {
        id: content
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        width: (iconItem.visible ? 22 : 0) + (iconItem.visible ? 12 : 0) * root.labelOpacity + label.implicitWidth * root.labelOpacity
        height: Math.max(22, label.implicitHeight)
        clip: true
        Icon {
            id: iconItem
            objectName: "pillIcon"
            visible: root.icon.length > 0
            anchors.verticalCenter: parent.verticalCenter
            name: root.icon
            size: 22
            color: root.foreground
        }
        PlainText {
            id: label
            objectName: "pillLabel"
            x: iconItem.visible ? 22 + 12 : 0
            anchors.verticalCenter: parent.verticalCenter
            text: root.label
            maximumLineCount: 1
            opacity: root.labelOpacity
            font.pixelSize: 15
            font.weight: root.focused || root.selected ? 700 : 500
            color: root.foreground
        }
    }
    MouseArea { anchors.fill: parent; onClicked: root.activated() }
}
