import QtQuick
import Brevlin.Frame
import Brevlin.Player

// What the engine plays, read once a second while the dialog is open.
Rectangle {
    id: root
    required property int requestId
    required property DialogPresenter presenter
    property PlayerPage page
    property var rows: []

    implicitWidth: 420
    implicitHeight: column.implicitHeight + 40
    radius: 16
    color: Qt.rgba(0, 0, 0, 0.8)

    Timer {
        interval: 1000
        repeat: true
        running: true
        triggeredOnStart: true
        onTriggered: if (root.page) root.page.refreshStreamInfo(root)
    }
    Column {
        id: column
        x: 20
        y: 20
        width: root.width - 40
        spacing: 6
        PlainText {
            text: qsTr("player_stream_info")
            color: "white"
            font.bold: true
            font.pixelSize: 16
        }
        Repeater {
            model: root.rows
            Row {
                required property var modelData
                objectName: "streamInfoRow"
                PlainText {
                    width: 130
                    text: modelData.label
                    color: Qt.rgba(1, 1, 1, 0.7)
                }
                PlainText {
                    text: modelData.value
                    color: "white"
                }
            }
        }
    }
}
