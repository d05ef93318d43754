import QtQuick
import Brevlin.Frame

// The season numbers as circles in a row; the selected one is filled.
ListView {
    id: root
    property var seasons: []
    property int selectedSeason: -1
    property real inset: 24
    signal seasonSelected(int season)

    implicitHeight: 50
    orientation: ListView.Horizontal
    spacing: 12
    leftMargin: root.inset
    rightMargin: root.inset
    clip: true
    model: root.seasons
    delegate: Rectangle {
        required property int modelData
        readonly property bool chosen: modelData === root.selectedSeason
        objectName: "season" + modelData
        width: 40
        height: 40
        y: 5
        radius: 20
        color: chosen ? Theme.scheme.primary : Theme.scheme.surfaceContainerHighest
        PlainText {
            anchors.centerIn: parent
            text: String(modelData)
            font.weight: 700
            color: chosen ? Theme.scheme.onPrimary : Theme.scheme.onSurfaceVariant
        }
        MouseArea { anchors.fill: parent; onClicked: root.seasonSelected(modelData) }
    }
}
