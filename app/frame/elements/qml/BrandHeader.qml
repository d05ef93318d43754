import QtQuick
import Brevlin.Frame

// The clickable brand of the top bars; inert without an action.
Item {
    id: root
    property bool hasAction: false
    signal activated()
    implicitWidth: logo.implicitWidth
    implicitHeight: logo.implicitHeight

    BrandLogo {
        id: logo
        anchors.fill: parent
        iconSize: 30
        fontSize: 21
        gap: 8
        showName: true
    }
    HoverHandler {
        enabled: root.hasAction
        cursorShape: Qt.PointingHandCursor
    }
    MouseArea {
        anchors.fill: parent
        enabled: root.hasAction
        onClicked: root.activated()
    }
}
