import QtQuick
import Brevlin.Frame
import Brevlin.Browse
import Brevlin.RemotePlay

// The wide hero: the backdrop (a channel's icon at the top right), fades that keep the text
// readable, and at the bottom left the title, the meta row, the description, the cast, the
// action bar and, for a started title, the time left.
FocusScope {
    id: root
    required property ContentDetailScreen screen
    readonly property var hero: root.screen ? root.screen.hero : ({})
    readonly property bool live: root.hero.isLive === true
    // The height the text needs: under the floating back button (20 + 44, and 20 of air) down to
    // 40 above the bottom. A long title or plot makes the hero taller rather than run under the
    // button or off the top.
    readonly property real neededHeight: 84 + text.height + 40
    clip: true

    Rectangle { anchors.fill: parent; color: Theme.app.background }

    ArtworkImage {
        objectName: "heroChannelIcon"
        visible: root.live
        anchors { right: parent.right; top: parent.top }
        width: parent.width * 0.42
        height: parent.height * 0.7
        imageUrl: root.hero.backdropUrl || ""
        fallbackIcon: "live_tv"
        fillMode: Image.PreserveAspectFit
    }
    ArtworkImage {
        objectName: "heroBackdrop"
        visible: !root.live && (root.hero.backdropUrl || "") !== ""
        anchors { right: parent.right; top: parent.top; bottom: parent.bottom }
        width: parent.width * 0.68
        imageUrl: root.hero.backdropUrl || ""
        alternativeUrl: root.hero.posterUrl || ""
        fallbackIcon: "error_outline"
    }
    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Theme.app.background }
            GradientStop { position: 0.42; color: Theme.alpha(Theme.app.background, 0.85) }
            GradientStop { position: 0.95; color: Theme.alpha(Theme.app.background, 0) }
        }
    }
    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0.6; color: Theme.alpha(Theme.app.background, 0) }
            GradientStop { position: 1; color: Theme.app.background }
        }
    }

    Column {
        id: text
        anchors { left: parent.left; leftMargin: 48; bottom: parent.bottom; bottomMargin: 40 }
        width: Math.min(620, root.width - 96)
        spacing: 12

        PlainText {
            objectName: "heroTitle"
            width: parent.width
            text: root.hero.title || ""
            wrapMode: Text.Wrap
            maximumLineCount: 4
            elide: Text.ElideRight
            font.pixelSize: 40
            font.weight: 800
        }
        Row {
            objectName: "heroMeta"
            spacing: 8
            visible: (root.hero.metaText || "") !== ""
            Icon {
                visible: (root.hero.ratingText || "") !== ""
                anchors.verticalCenter: parent.verticalCenter
                name: "star"
                size: 18
                color: Theme.status.amber
            }
            PlainText {
                objectName: "heroMetaText"
                anchors.verticalCenter: parent.verticalCenter
                text: root.hero.metaText || ""
                font.pixelSize: 15
                color: Theme.app.textSecondary
            }
        }
        // A provider that failed the details: said quietly, over the item's own fields, with a
        // way to ask again. Hidden while the retry runs.
        Row {
            objectName: "detailLoadFailed"
            visible: root.screen.detailsFailed
            width: parent.width
            spacing: 8
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: "error_outline"
                size: 18
                color: Theme.app.textMuted
            }
            PlainText {
                objectName: "detailLoadFailedText"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, parent.width - 26 - retry.width - 8)
                text: qsTr("detail_load_failed")
                elide: Text.ElideRight
                font.pixelSize: 13
                color: Theme.app.textMuted
            }
            FocusableTapTarget {
                id: retry
                objectName: "detailRetry"
                anchors.verticalCenter: parent.verticalCenter
                width: retryText.implicitWidth + 16
                height: retryText.implicitHeight + 8
                Accessible.name: retryText.text
                onActivated: root.screen.retryDetails()
                PlainText {
                    id: retryText
                    anchors.centerIn: parent
                    text: qsTr("button_retry")
                    font.pixelSize: 13
                    font.weight: 600
                    font.underline: retry.highlighted
                    color: Theme.app.accent
                }
            }
        }
        PlainText {
            objectName: "heroDescription"
            visible: text !== ""
            width: parent.width
            text: root.hero.description || ""
            wrapMode: Text.Wrap
            maximumLineCount: 10
            elide: Text.ElideRight
            font.pixelSize: 15
            lineHeight: 1.3
            color: Theme.app.textSecondary
        }
        PlainText {
            objectName: "heroCast"
            visible: (root.hero.cast || "") !== ""
            width: parent.width
            text: qsTr("content_cast") + ": " + (root.hero.cast || "")
            wrapMode: Text.Wrap
            maximumLineCount: 4
            elide: Text.ElideRight
            font.pixelSize: 13
            color: Theme.app.textMuted
        }
        Item { width: 1; height: 4 }
        // The buttons may run past the text's measure, as far as the hero is wide: long labels
        // (German) then keep one line where the window allows, and Play its place.
        DetailActionBar {
            width: Math.max(parent.width, root.width - 96)
            screen: root.screen
            focus: true
        }
        Column {
            objectName: "timeLeft"
            visible: root.screen.showTimeLeft && !root.live
            width: 320
            topPadding: 4
            spacing: 8
            Rectangle {
                width: parent.width
                height: 4
                radius: 2
                color: Theme.alpha(Theme.app.shadow, 0.55)
                Rectangle {
                    width: parent.width * Math.max(0, Math.min(1, root.screen.timeLeftFraction))
                    height: 4
                    radius: 2
                    color: Theme.app.accent
                }
            }
            PlainText {
                objectName: "timeLeftText"
                text: Texts.fill(qsTr("detail_time_left"), { n: root.screen.timeLeftMinutes })
                font.pixelSize: 13
                color: Theme.app.textSecondary
            }
        }
    }
}
