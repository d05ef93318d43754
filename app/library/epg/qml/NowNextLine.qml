import QtQuick
import Brevlin.Frame
import Brevlin.Guide

// Under a channel's name: the programme on now, and a thin bar of how far it has run.
Item {
    id: root

    required property string streamKey
    required property string epgChannelId
    required property string channelName
    required property string fallbackText
    // The registry's controller when none is given.
    property NowNextController controller: null

    implicitWidth: title.implicitWidth
    implicitHeight: title.implicitHeight + (bar.visible ? bar.height + 4 : 0)

    NowNextLineModel {
        id: line
        controller: root.controller
        streamKey: root.streamKey
        epgChannelId: root.epgChannelId
        channelName: root.channelName
        fallbackText: root.fallbackText
        shown: root.visible
    }

    PlainText {
        id: title
        objectName: "nowNextTitle"
        width: root.width
        text: line.noData ? qsTr("epg_no_data") : line.text
        font.italic: line.noData
        opacity: line.noData ? 0.7 : 1
        elide: Text.ElideRight
        maximumLineCount: 1
        font.pixelSize: 12
        color: Theme.app.textSecondary
    }

    GuideProgressLine {
        id: bar
        objectName: "nowNextBar"
        anchors { top: title.bottom; topMargin: 4 }
        width: root.width
        visible: line.hasCurrent
        value: line.progress
    }
}
