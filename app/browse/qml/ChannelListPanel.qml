import QtQuick
import Brevlin.Frame
import Brevlin.Guide
import Brevlin.Browse

// The player's channel list: one row per channel, the one playing marked; it opens scrolled to
// the channel playing.
Rectangle {
    id: root
    property var items: []
    property int currentIndex: 0
    property int seasonChoice: -1
    property string title
    property string subtitle
    property string categoryName
    signal selected(int index)
    signal seasonPicked(int season)

    color: Theme.alpha(Theme.app.background, 0.94)

    PlayerPanelModel {
        id: panel
        items: root.items
        currentIndex: root.currentIndex
        routeTitle: root.title
    }

    PanelHeader {
        id: header
        width: root.width
        title: panel.channelTitle
        trailing: panel.listsItems ? root.categoryName : ""
    }
    ListView {
        id: list
        objectName: "panelChannels"
        visible: panel.listsItems
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        width: root.width
        clip: true
        model: panel.listsItems ? panel.entries : []
        Component.onCompleted: list.contentY = root.currentIndex * 72
        delegate: FocusableTapTarget {
            id: row
            required property var modelData
            objectName: "channelRow"
            width: list.width
            height: 72
            onActivated: root.selected(row.modelData.index)
            Rectangle {
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                radius: 8
                color: row.modelData.current ? Theme.alpha(Theme.app.accent, 0.22) : row.highlighted ? Theme.app.surfaceRaised : "transparent"
            }
            ArtworkImage {
                id: logo
                x: 16
                width: 56
                height: 56
                anchors.verticalCenter: parent.verticalCenter
                imageUrl: row.modelData.image
                fallbackIcon: "live_tv"
                fillMode: Image.PreserveAspectFit
            }
            Column {
                anchors.left: logo.right
                anchors.leftMargin: 12
                anchors.right: eq.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                PlainText {
                    width: parent.width
                    text: row.modelData.title
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 15
                    font.weight: 600
                    color: row.modelData.current ? Theme.app.accent : Theme.app.textPrimary
                }
                NowNextLine {
                    width: parent.width
                    streamKey: row.modelData.id !== undefined && row.modelData.id.length > 0 ? row.modelData.id : row.modelData.title
                    epgChannelId: ""
                    channelName: row.modelData.title
                    fallbackText: ""
                }
            }
            Icon {
                id: eq
                anchors.right: parent.right
                anchors.rightMargin: 20
                anchors.verticalCenter: parent.verticalCenter
                visible: row.modelData.current
                name: "equalizer"
                size: 22
                color: Theme.app.accent
            }
        }
    }
    WheelScroller { flickable: list }
}
