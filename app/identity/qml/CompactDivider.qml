import QtQuick
import Brevlin.Frame

// The compact forms' divider row: a rule, "label_or", a rule.
Row {
    id: root
    width: parent ? parent.width : 320
    spacing: 12
    Rectangle { width: (root.width - label.width - 24) / 2; height: 1; anchors.verticalCenter: parent.verticalCenter; color: Theme.app.border }
    PlainText { id: label; text: qsTr("label_or"); color: Theme.app.textSecondary }
    Rectangle { width: (root.width - label.width - 24) / 2; height: 1; anchors.verticalCenter: parent.verticalCenter; color: Theme.app.border }
}
