import QtQuick
import Brevlin.Frame

// A row of the settings lists: icon, title, optional subtitle and a trailing mark or item, with
// a rule under it in the compact list.
FocusableTapTarget {
    id: root
    property string icon
    property string title
    property string subtitle
    property color tone: Theme.app.textPrimary
    property string trailingIcon: ""
    property bool badge: false
    property bool divider: false
    default property alias trailing: trailingSlot.data

    implicitHeight: Math.max(56, column.implicitHeight + 20)
    Rectangle {
        anchors.fill: parent
        color: root.highlighted && root.enabled ? Theme.alpha(Theme.app.surfaceRaised, 0.7) : "transparent"
    }
    Icon {
        id: leading
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        name: root.icon
        size: 22
        color: root.tone
        UnreadDot {
            x: parent.width - 4
            y: -2
            visible: root.badge
        }
    }
    Column {
        id: column
        x: 56
        width: root.width - x - 16 - trailingSlot.width - trailingMark.width
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        PlainText {
            width: parent.width
            text: root.title
            elide: Text.ElideRight
            font.pixelSize: 15
            font.weight: 600
            color: root.tone
        }
        PlainText {
            width: parent.width
            visible: root.subtitle !== ""
            text: root.subtitle
            wrapMode: Text.Wrap
            font.pixelSize: 13
            color: Theme.app.textMuted
        }
    }
    Item {
        id: trailingSlot
        anchors.right: trailingMark.left
        anchors.verticalCenter: parent.verticalCenter
        width: childrenRect.width
        height: childrenRect.height
    }
    Icon {
        id: trailingMark
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        visible: root.trailingIcon !== ""
        width: root.trailingIcon !== "" ? implicitWidth : 0
        name: root.trailingIcon
        size: 20
        color: Theme.app.textMuted
    }
    Rectangle {
        objectName: "entryDivider"
        visible: root.divider
        x: 16
        width: root.width - 32
        height: 1
        anchors.bottom: parent.bottom
        color: Theme.app.border
    }
}
