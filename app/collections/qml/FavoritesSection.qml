import QtQuick
import Brevlin.Frame
import Brevlin.Collections

// One collapsible section of the favourites page, open at first: the title in bold and the
// number of its items in the header; a row 200 high of cards, or "favorites_section_empty".
Column {
    id: root
    property string title
    property string icon
    property FavoritesSectionModel cards
    property bool open: true
    signal opened(int index)

    spacing: 8

    FocusableTapTarget {
        objectName: "sectionHeader"
        width: parent.width
        height: 40
        onActivated: root.open = !root.open
        Rectangle {
            anchors.fill: parent
            radius: 8
            color: Theme.app.surface
        }
        Icon {
            id: chevron
            anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
            name: "chevron_right"
            rotation: root.open ? 90 : 0
        }
        PlainText {
            anchors { left: chevron.right; leftMargin: 8; verticalCenter: parent.verticalCenter }
            text: root.title
            font.pixelSize: 16
            font.weight: 700
        }
        PlainText {
            objectName: "sectionCount"
            anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
            text: root.cards ? root.cards.count : 0
            color: Theme.app.textSecondary
        }
    }

    PlainText {
        objectName: "sectionEmpty"
        visible: root.open && (!root.cards || root.cards.count === 0)
        leftPadding: 8
        text: qsTr("favorites_section_empty")
        color: Theme.app.textSecondary
    }

    ListView {
        objectName: "sectionRow"
        visible: root.open && root.cards !== null && root.cards.count > 0
        width: parent.width
        height: root.open && root.cards !== null && root.cards.count > 0 ? 200 : 0
        orientation: ListView.Horizontal
        spacing: 12
        clip: true
        model: root.cards
        // Title cards without a watched share.
        delegate: ContinueWatchingCard {
            id: card
            required property int index
            required property string cardTitle
            required property string cardArtwork
            objectName: "favoriteCard"
            height: 200
            title: card.cardTitle
            imageUrl: card.cardArtwork
            fallbackIcon: root.icon
            onActivated: root.opened(card.index)
        }
    }
}
