import QtQuick
import Brevlin.Frame

// The frame of the compact auth pages: the background, an optional app bar with a back control,
// and a scrolling column.
Rectangle {
    id: root
    default property alias content: column.data
    property string titleKey
    signal back()

    color: Theme.app.background

    Row {
        id: bar
        visible: root.titleKey !== ""
        height: root.titleKey !== "" ? 56 : 0
        x: 8
        spacing: 8
        FocusableTapTarget {
            objectName: "appBarBack"
            width: 48
            height: 48
            anchors.verticalCenter: parent.verticalCenter
            onActivated: root.back()
            Icon { anchors.centerIn: parent; name: "arrow_back"; size: 24; color: Theme.app.textPrimary }
        }
        PlainText {
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr(root.titleKey)
            font.pixelSize: 20
            font.weight: 600
        }
    }
    Flickable {
        anchors.fill: parent
        anchors.topMargin: bar.height
        contentWidth: width
        contentHeight: column.implicitHeight + 48
        clip: true

        Column {
            id: column
            x: 24
            y: 24
            width: Math.min(480, parent.width - 48)
            spacing: 16
        }
    }
}
