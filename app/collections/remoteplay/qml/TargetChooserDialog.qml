import QtQuick
import Brevlin.Frame

// Which TV: one row per TV, in the order of the list, named by its place ("TV 1", "TV 2"...);
// a row closes the dialog with its index.
Rectangle {
    id: root
    required property int requestId
    required property DialogPresenter presenter
    property int count: 0

    implicitWidth: 360
    implicitHeight: column.implicitHeight + 48
    radius: 20
    color: Theme.looks.cardFill
    border.width: 1
    border.color: Theme.scheme.outlineVariant

    Column {
        id: column
        x: 24; y: 24
        width: root.width - 48
        spacing: 8
        PlainText {
            objectName: "dialogTitle"
            text: qsTr("remote_play_choose_tv")
            font: Theme.text.headlineSmall
            color: Theme.scheme.onSurface
        }
        Repeater {
            model: root.count
            delegate: FocusableTapTarget {
                id: row
                required property int index
                objectName: "target_" + row.index
                width: column.width
                height: 48
                onActivated: root.presenter.close(root.requestId, row.index)
                Rectangle { anchors.fill: parent; radius: 10; color: row.highlighted ? Theme.alpha(Theme.app.textPrimary, 0.06) : "transparent" }
                Row {
                    anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
                    spacing: 12
                    Icon { name: "tv"; color: Theme.app.accent }
                    PlainText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTr("remote_play_tv_number").replace("{number}", row.index + 1)
                    }
                }
            }
        }
    }
}
