import QtQuick
import QtQuick.Controls
import Brevlin.Frame

// The player's choice sheet, at the bottom of the window: the title and the rows; a picked row
// closes the sheet with its index. The selected row is bold in the accent colour with a check.
// Rows are outside texts (track titles), shown plain.
Item {
    id: root
    required property int requestId
    required property DialogPresenter presenter
    property string title
    property var rows: []

    implicitWidth: 560
    implicitHeight: 10000

    MouseArea {
        anchors.fill: parent
        onClicked: root.presenter.barrierTapped()
    }
    Rectangle {
        objectName: "sheetPanel"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: Math.min(root.height, column.implicitHeight + 32)
        radius: 16
        color: Theme.looks.cardFill
        MouseArea { anchors.fill: parent }
        Column {
            id: column
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 8
            PlainText {
                objectName: "sheetTitle"
                text: root.title
                font.pixelSize: 21
                font.bold: true
                color: Theme.scheme.onSurface
            }
            ListView {
                id: list
                objectName: "sheetRows"
                width: parent.width
                height: Math.min(contentHeight, root.height - 120)
                clip: true
                interactive: contentHeight > height
                model: root.rows
                delegate: FocusableTapTarget {
                    id: rowItem
                    required property var modelData
                    required property int index
                    objectName: "sheetRow"
                    width: list.width
                    height: 48
                    onActivated: root.presenter.close(root.requestId, rowItem.index)
                    Rectangle {
                        anchors.fill: parent
                        radius: 8
                        color: rowItem.highlighted ? Theme.alpha(Theme.scheme.onSurface, 0.08) : "transparent"
                    }
                    PlainText {
                        anchors.left: parent.left
                        anchors.leftMargin: 12
                        anchors.right: check.left
                        anchors.verticalCenter: parent.verticalCenter
                        text: rowItem.modelData.label
                        elide: Text.ElideRight
                        font.pixelSize: 16
                        font.bold: rowItem.modelData.selected
                        color: rowItem.modelData.selected ? Theme.scheme.primary : Theme.scheme.onSurface
                    }
                    Icon {
                        id: check
                        anchors.right: parent.right
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        visible: rowItem.modelData.selected
                        name: "check"
                        size: 20
                        color: Theme.scheme.primary
                    }
                }
            }
        }
    }
}
