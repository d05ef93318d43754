import QtQuick
import Brevlin.Frame

// Shown while the guest sources move into the account.
Item {
    id: root
    required property int requestId
    required property DialogPresenter presenter

    implicitWidth: 96
    implicitHeight: 96

    Rectangle {
        anchors.fill: parent
        radius: 20
        color: Theme.looks.cardFill
    }
    CircularProgress {
        anchors.centerIn: parent
        size: 40
        stroke: 3
    }
}
