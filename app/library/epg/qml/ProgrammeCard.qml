import QtQuick
import Brevlin.Frame
import Brevlin.Guide

// One row of a live channel's schedule; highlighted while the programme is on.
Rectangle {
    id: root

    required property string title
    required property string description
    required property string timeRange
    required property bool onNow
    // 0..1, or negative for none.
    required property real progress

    implicitHeight: column.implicitHeight + 24
    radius: 10
    color: root.onNow ? Theme.app.surfaceRaised : Theme.app.surface
    border.color: root.onNow ? Theme.app.accent : Theme.app.border

    Column {
        id: column
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 12 }
        spacing: 6

        Row {
            spacing: 8
            visible: root.onNow || root.timeRange !== ""
            NowPlayingBadge { visible: root.onNow }
            PlainText {
                objectName: "programmeTime"
                visible: root.timeRange !== ""
                text: root.timeRange
                font.pixelSize: 12
                color: Theme.app.textMuted
            }
        }
        PlainText {
            objectName: "programmeTitle"
            visible: root.title !== ""
            width: parent.width
            text: root.title
            elide: Text.ElideRight
            font.bold: true
        }
        ProgressBar {
            objectName: "programmeProgress"
            visible: root.progress >= 0
            width: parent.width
            height: 4
            value: root.progress
        }
        PlainText {
            objectName: "programmeDescription"
            visible: root.description !== ""
            width: parent.width
            text: root.description
            wrapMode: Text.Wrap
            maximumLineCount: 6
            elide: Text.ElideRight
            font.pixelSize: 12
            color: Theme.app.textSecondary
        }
    }
}
