import QtQuick
import Brevlin.Frame

// The filled pill of the remote-control confirmations; the first focus of its screen.
TvFocusItem {
    id: root
    property string label
    property string icon
    property bool danger: false
    signal triggered()

    readonly property color tone: root.danger ? Theme.scheme.error : Theme.scheme.primary
    readonly property color toneText: root.danger ? Theme.scheme.onError : Theme.scheme.onPrimary
    readonly property color foreground: root.focused ? root.toneText : root.tone

    autofocus: !root.danger
    implicitWidth: content.implicitWidth + 40
    implicitHeight: content.implicitHeight + 24
    onActivated: root.triggered()

    // The shadow: the tone at 30 % under a focused pill, a faint one otherwise (no blur here).
    Rectangle {
        x: 0
        y: root.focused ? 2 : 1
        width: root.width
        height: root.height
        radius: 10
        color: root.focused ? Theme.alpha(root.tone, 0.30) : Theme.alpha(Theme.scheme.shadow, 0.05)
    }
    Rectangle {
        objectName: "pill"
        anchors.fill: parent
        radius: 10
        color: root.focused ? root.tone : Theme.scheme.surface
        border.color: root.tone
        border.width: root.focused ? 2 : 1
    }
    Row {
        id: content
        anchors.centerIn: parent
        spacing: 6
        Icon {
            visible: root.icon.length > 0
            anchors.verticalCenter: parent.verticalCenter
            name: root.icon
            size: 16
            color: root.foreground
        }
        PlainText {
            objectName: "pillLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: root.label
            font.pixelSize: 15
            font.weight: root.focused ? 600 : 500
            color: root.foreground
        }
    }
    MouseArea { anchors.fill: parent; onClicked: root.triggered() }
}
