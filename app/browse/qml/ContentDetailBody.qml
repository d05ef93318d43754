import QtQuick
import Brevlin.Frame
import Brevlin.Browse

// The wide detail layout: the hero, then a series' seasons and episodes or a channel's schedule,
// in one vertical scroll, with a floating back button. Escape and the mouse's back button leave.
FocusScope {
    id: root
    required property ContentDetailScreen screen
    readonly property string kind: root.screen ? root.screen.contentType : ""

    Keys.onEscapePressed: root.screen.closePage()
    TapHandler {
        acceptedButtons: Qt.BackButton
        onTapped: root.screen.closePage()
    }

    Rectangle { anchors.fill: parent; color: Theme.app.background }

    Flickable {
        id: scroll
        objectName: "detailScroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: column
            width: scroll.width

            DetailHero {
                id: hero
                objectName: "detailHero"
                width: parent.width
                height: Math.max(Math.round(Math.max(420, Math.min(620, root.height * 0.62))), Math.ceil(hero.neededHeight))
                screen: root.screen
                focus: true
            }
            Item { width: 1; height: 32; visible: root.kind === "series" || root.kind === "live" }
            DetailSeriesSections {
                x: 48
                width: parent.width - 96
                visible: root.kind === "series"
                screen: root.screen
            }
            DetailScheduleSection {
                x: 48
                width: parent.width - 96
                visible: root.kind === "live" && root.screen.hasSchedule
                screen: root.screen
            }
            Item { width: 1; height: 48 }
        }
    }
    WheelScroller { flickable: scroll }

    FocusableTapTarget {
        id: back
        objectName: "detailBack"
        x: 20
        y: 20
        width: 44
        height: 44
        Accessible.name: qsTr("button_back")
        onActivated: root.screen.closePage()
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: Theme.alpha(Theme.app.background, back.highlighted ? 0.9 : 0.6)
            border.width: 1
            border.color: back.highlighted ? Theme.app.accent : Theme.app.border
        }
        Icon { anchors.centerIn: parent; name: "arrow_back"; size: 22 }
    }
}
