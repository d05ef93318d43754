import QtQuick
import Brevlin.Frame
import Brevlin.Player

// Shifts the online subtitles in time: the delay, four steps and reset.
Item {
    id: root
    required property int requestId
    required property DialogPresenter presenter
    property PlayerPage page
    // The picture is not darkened: the user matches the subtitles to it.
    readonly property bool clearBarrier: true

    implicitWidth: 560
    implicitHeight: 10000

    MouseArea {
        anchors.fill: parent
        onClicked: root.presenter.barrierTapped()
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: column.implicitHeight + 32
        radius: 16
        color: Theme.looks.cardFill
        MouseArea { anchors.fill: parent }
        Column {
            id: column
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 12
            PlainText {
                text: qsTr("player_subtitle_sync")
                font.bold: true
                color: Theme.scheme.onSurface
            }
            PlainText {
                id: delay
                objectName: "syncDelay"
                width: parent.width
                text: root.page ? root.page.subtitleDelayText() : ""
                Connections {
                    target: root.page
                    function onSubtitlesChanged() { delay.text = root.page.subtitleDelayText() }
                }
                font.pixelSize: 28
                font.bold: true
                horizontalAlignment: Text.AlignHCenter
                color: Theme.scheme.onSurface
            }
            Row {
                width: parent.width
                spacing: 8
                Repeater {
                    model: [ { label: "\u22121", ms: -1000 }, { label: "\u22120.1", ms: -100 },
                             { label: "+0.1", ms: 100 }, { label: "+1", ms: 1000 } ]
                    ThemeButton {
                        required property var modelData
                        width: (column.width - 24) / 4
                        kind: "outlined"
                        label: modelData.label
                        onActivated: root.page.shiftSubtitleDelay(modelData.ms)
                    }
                }
            }
            ThemeButton {
                anchors.horizontalCenter: parent.horizontalCenter
                kind: "text"
                label: qsTr("player_subtitle_sync_reset")
                enabled: delay.text !== Texts.fill(qsTr("player_subtitle_sync_value"), { value: "0.0" })
                onActivated: root.page.resetSubtitleDelay()
            }
            PlainText {
                width: parent.width
                text: qsTr("player_subtitle_sync_hint")
                font.pixelSize: 12
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                color: Theme.scheme.onSurfaceVariant
            }
        }
    }
}
