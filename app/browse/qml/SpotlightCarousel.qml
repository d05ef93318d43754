import QtQuick
import Brevlin.Frame

// The compact pages' strip of featured titles: a paged strip 200 high that turns every 6 s
// while it holds two or more entries, and the page dots. Without entries it takes no space.
Column {
    id: root
    property var items: []
    property int currentPage: 0
    // The entry count the advance timer was last started for: a rebuild with as many entries
    // keeps it running, so each state of the page does not put the turn off again.
    property int timedCount: 0
    signal tapped(var entry)

    visible: root.items.length > 0
    height: root.items.length > 0 ? implicitHeight : 0
    spacing: 0

    onItemsChanged: {
        if (root.items.length !== root.timedCount) {
            root.timedCount = root.items.length
            ticker.restart()
        }
        if (root.currentPage >= root.items.length) root.currentPage = 0
    }

    Timer {
        id: ticker
        interval: 6000
        repeat: true
        running: root.items.length >= 2 && root.visible
        onTriggered: {
            root.currentPage = (root.currentPage + 1) % root.items.length
            strip.positionViewAtIndex(root.currentPage, ListView.Beginning)
        }
    }
    PlainText {
        x: 16
        text: qsTr("spotlight_title")
        font.pixelSize: 18
        font.weight: 700
        color: Theme.app.textPrimary
        bottomPadding: 8
    }
    ListView {
        id: strip
        objectName: "spotlightStrip"
        width: root.width
        height: 200
        orientation: ListView.Horizontal
        snapMode: ListView.SnapOneItem
        highlightRangeMode: ListView.StrictlyEnforceRange
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        model: root.items
        onCurrentIndexChanged: root.currentPage = strip.currentIndex
        delegate: Item {
            id: page
            required property var modelData
            width: strip.width
            height: strip.height
            Rectangle {
                x: 16
                width: parent.width - 32
                height: parent.height
                radius: 14
                clip: true
                color: Theme.app.surface
                GaussianBlurLayer {
                    objectName: "spotlightBackdrop"
                    anchors.fill: parent
                    sigma: 20
                    ArtworkImage {
                        anchors.fill: parent
                        imageUrl: page.modelData.backdropUrl
                        fallbackIcon: ""
                    }
                }
                Rectangle {
                    anchors.fill: parent
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.82) }
                        GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.62) }
                    }
                }
                MouseArea { anchors.fill: parent; onClicked: root.tapped(page.modelData) }
                Row {
                    anchors.fill: parent
                    anchors.margins: 14
                    spacing: 14
                    ArtworkImage {
                        width: height * 2 / 3
                        height: parent.height
                        imageUrl: page.modelData.imageUrl
                        fallbackIcon: "movie"
                    }
                    Column {
                        width: parent.width - height * 2 / 3 - 14
                        spacing: 4
                        PlainText {
                            text: qsTr(page.modelData.kindLabelKey).toUpperCase()
                            font.pixelSize: 10
                            font.weight: 700
                            font.letterSpacing: 0.8
                            color: Qt.rgba(1, 1, 1, 0.7)
                        }
                        PlainText {
                            width: parent.width
                            text: page.modelData.title
                            font.pixelSize: 17
                            font.weight: 700
                            color: "white"
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                        }
                        PlainText {
                            visible: text.length > 0
                            text: page.modelData.meta
                            font.pixelSize: 12
                            color: Qt.rgba(1, 1, 1, 0.7)
                        }
                        PlainText {
                            width: parent.width
                            visible: text.length > 0
                            text: page.modelData.description
                            font.pixelSize: 12
                            color: Qt.rgba(1, 1, 1, 0.7)
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                        }
                        ActionButton {
                            icon: "play_arrow"
                            label: qsTr("detail_play")
                            primary: true
                            onActivated: root.tapped(page.modelData)
                        }
                    }
                }
            }
        }
    }
    Row {
        objectName: "spotlightDots"
        visible: root.items.length >= 2
        anchors.horizontalCenter: parent.horizontalCenter
        topPadding: 8
        Repeater {
            model: root.items.length
            Item {
                required property int index
                width: dot.width + 6
                height: 14
                Rectangle {
                    id: dot
                    x: 3
                    anchors.verticalCenter: parent.verticalCenter
                    width: index === root.currentPage ? 18 : 6
                    height: 6
                    radius: 3
                    color: index === root.currentPage ? Theme.app.accent : Theme.alpha(Theme.app.textSecondary, 0.4)
                    Behavior on width { NumberAnimation { duration: 200 } }
                    Behavior on color { ColorAnimation { duration: 200 } }
                }
            }
        }
    }
    Item { width: 1; height: 16 }
}
