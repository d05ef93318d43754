import QtQuick
import Brevlin.Frame
import Brevlin.Browse
import Brevlin.RemotePlay

// The compact detail layout: a header picture across the top that fades out as the body scrolls
// over it, the title, description and cast, compact buttons and icon toggles, then a series'
// seasons and episodes or a channel's coming programmes.
Item {
    id: root
    required property ContentDetailScreen screen
    readonly property var hero: root.screen ? root.screen.compactHero : ({})
    readonly property string kind: root.screen ? root.screen.contentType : ""
    readonly property bool live: root.kind === "live"
    readonly property real headerHeight: root.height * (root.live ? 0.25 : 0.6)
    readonly property real bodyInset: root.height * (root.live ? 0.2 : 0.45)

    Rectangle { anchors.fill: parent; color: Theme.app.background }

    Item {
        id: header
        objectName: "compactHeader"
        width: parent.width
        height: root.headerHeight
        opacity: root.screen.headerOpacity
        clip: true
        Rectangle { anchors.fill: parent; color: Theme.status.videoBackground }
        ArtworkImage {
            objectName: "compactHeaderImage"
            anchors.fill: parent
            visible: (root.hero.backdropUrl || "") !== ""
            imageUrl: root.hero.backdropUrl || ""
            alternativeUrl: root.hero.posterUrl !== root.hero.backdropUrl ? (root.hero.posterUrl || "") : ""
            fallbackIcon: root.live ? "live_tv" : "movie"
        }
        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0; color: Theme.alpha(Theme.app.shadow, 0.3) }
                GradientStop { position: 0.7; color: Theme.alpha(Theme.app.background, 0.8) }
                GradientStop { position: 0.97; color: Theme.app.background }
                GradientStop { position: 1; color: Theme.app.background }
            }
        }
    }

    Column {
        anchors.centerIn: parent
        visible: root.screen.loading
        Item { width: 1; height: root.bodyInset }
        CircularProgress { objectName: "compactSpinner"; anchors.horizontalCenter: parent.horizontalCenter; size: 32; stroke: 3 }
    }

    Flickable {
        id: scroll
        objectName: "compactScroll"
        anchors.fill: parent
        visible: !root.screen.loading
        contentWidth: width
        contentHeight: body.implicitHeight
        onContentYChanged: root.screen.setScrollOffset(scroll.contentY)

        Column {
            id: body
            width: scroll.width
            topPadding: root.bodyInset
            bottomPadding: 40

            Column {
                x: 24
                width: parent.width - 48
                spacing: 8
                PlainText {
                    objectName: "compactTitle"
                    width: parent.width
                    text: root.hero.title || ""
                    wrapMode: Text.Wrap
                    maximumLineCount: 4
                    elide: Text.ElideRight
                    font.pixelSize: 24
                    font.weight: 700
                }
                PlainText {
                    visible: text !== ""
                    width: parent.width
                    text: root.hero.description || ""
                    wrapMode: Text.Wrap
                    font.pixelSize: 14
                    lineHeight: 1.4
                    opacity: 0.85
                }
                PlainText {
                    objectName: "compactCast"
                    visible: (root.hero.cast || "") !== ""
                    width: parent.width
                    text: qsTr("content_cast") + ": " + (root.hero.cast || "")
                    wrapMode: Text.Wrap
                    font.pixelSize: 12
                    color: Theme.app.textMuted
                }
            }
            Item { width: 1; height: 24 }
            CompactDetailActions {
                x: 24
                width: parent.width - 48
                screen: root.screen
            }
            CompactSeriesSections {
                visible: root.kind === "series"
                width: parent.width
                screen: root.screen
            }
            CompactScheduleSection {
                visible: root.live && root.screen.hasSchedule
                width: parent.width
                screen: root.screen
            }
        }
    }

    FocusableTapTarget {
        objectName: "compactBack"
        x: 4
        y: 4
        width: 48
        height: 48
        Accessible.name: qsTr("button_back")
        onActivated: root.screen.closePage()
        Icon { anchors.centerIn: parent; name: "chevron_left"; size: 48 }
    }
}
