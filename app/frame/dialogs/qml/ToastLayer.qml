import QtQuick
import Brevlin.Frame

// The toast at the bottom of the window: the message, the action when there is one and the
// close icon. A new toast replaces the visible one at once.
Item {
    id: root
    required property ToastHost host
    readonly property var toast: root.host.current
    readonly property bool showing: root.toast.id !== undefined
    readonly property bool tinted: root.showing && root.toast.background !== undefined && root.toast.background.a > 0
    readonly property color foreground: root.tinted ? "#FFFFFF" : Theme.scheme.surface
    anchors.fill: parent

    Rectangle {
        id: bar
        objectName: "toast"
        visible: root.showing
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: root.toast.floating ? 24 : 0
        width: root.toast.floating ? Math.min(root.width - 32, 560) : root.width
        height: Math.max(48, message.implicitHeight + 28)
        radius: root.toast.floating ? 8 : 0
        clip: true
        color: root.tinted ? root.toast.background : Theme.mix(Theme.scheme.onSurface, Theme.scheme.surface, 0.15)

        // The bar takes the pointer itself: a click beside its action must not open what lies
        // under it.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
        }

        PlainText {
            id: message
            objectName: "toastMessage"
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.right: actions.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: root.showing ? Texts.show(root.toast.message, qsTr(root.toast.message.key || "")) : ""
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            font: Theme.text.bodyMedium
            color: root.foreground
        }
        Row {
            id: actions
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            ThemeButton {
                objectName: "toastAction"
                visible: root.showing && root.toast.actionLabel.key !== undefined
                label: root.showing ? Texts.show(root.toast.actionLabel, qsTr(root.toast.actionLabel.key || "")) : ""
                onActivated: root.host.actionTapped()
            }
            FocusableTapTarget {
                objectName: "toastClose"
                visible: root.showing && root.toast.closeIcon
                width: 36
                height: 36
                Accessible.name: qsTr("toast_close")
                onActivated: root.host.closeIconTapped()
                Icon {
                    anchors.centerIn: parent
                    name: "close"
                    size: 20
                    color: root.foreground
                }
            }
        }
    }
}
