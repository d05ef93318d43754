import QtQuick
import Brevlin.Frame
import Brevlin.Browse
import Brevlin.Guide

// A live channel's schedule: what is on and what starts in the next 24 hours.
Column {
    id: root
    required property ContentDetailScreen screen

    SectionTitle { text: qsTr("detail_schedule") }
    Item { width: 1; height: 12 }
    EmptyStateView {
        objectName: "scheduleEmpty"
        width: parent.width
        visible: rows.count === 0
        title: qsTr("home_no_content")
        icon: "event_busy"
    }
    Column {
        width: parent.width
        spacing: 12
        Repeater {
            id: rows
            model: root.screen.schedule
            delegate: ProgrammeCard {
                width: root.width
            }
        }
    }
}
