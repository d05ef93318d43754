import QtQuick
import Brevlin.Frame

// The live badge of a stream that lags 10 s or more: a tap goes back to the live edge.
FocusableTapTarget {
    id: root
    implicitWidth: row.implicitWidth + 20
    implicitHeight: 30

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Qt.rgba(0, 0, 0, 0.6)
        border.color: Qt.rgba(1, 1, 1, 0.3)
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 8
            height: 8
            radius: 4
            color: Theme.status.error
        }
        PlainText {
            text: qsTr("player_live")
            color: "white"
            font.bold: true
        }
    }
}
