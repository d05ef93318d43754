import QtQuick
import Brevlin.Frame
import Brevlin.Browse

// The compact schedule: cards of the programmes still to come in the next 24 hours, or
// "home_no_content" alone.
Column {
    id: root
    required property ContentDetailScreen screen

    Item { width: 1; height: 32 }
    PlainText {
        objectName: "compactScheduleEmpty"
        x: 24
        visible: cards.count === 0
        text: qsTr("home_no_content")
        color: Theme.app.textMuted
    }
    PlainText { x: 24; visible: cards.count > 0; text: qsTr("detail_schedule"); font.pixelSize: 18; font.weight: 700 }
    Item { width: 1; height: 16; visible: cards.count > 0 }
    Column {
        x: 24
        width: parent.width - 48
        spacing: 12
        Repeater {
            id: cards
            model: root.screen.compactSchedule
            delegate: Rectangle {
                required property string title
                required property string description
                required property string timeRange
                width: root.width - 48
                height: card.implicitHeight + 32
                radius: 8
                color: Theme.app.surfaceRaised
                Column {
                    id: card
                    x: 16
                    y: 16
                    width: parent.width - 32
                    spacing: 8
                    PlainText { text: timeRange; font.pixelSize: 12; font.weight: 500; color: Theme.app.textMuted }
                    PlainText { visible: title !== ""; width: parent.width; text: title; wrapMode: Text.Wrap; font.pixelSize: 16; font.weight: 700 }
                    PlainText {
                        visible: description !== ""
                        width: parent.width
                        text: description
                        wrapMode: Text.Wrap
                        maximumLineCount: 6
                        elide: Text.ElideRight
                        font.pixelSize: 14
                        lineHeight: 1.4
                        opacity: 0.85
                    }
                }
            }
        }
    }
}
