import QtQuick
import Brevlin.Frame

// A text link of the auth pages.
FocusableTapTarget {
    id: root
    required property string labelKey

    implicitWidth: label.implicitWidth + 8
    implicitHeight: label.implicitHeight + 8
    opacity: root.enabled ? 1 : 0.5

    PlainText {
        id: label
        anchors.centerIn: parent
        text: qsTr(root.labelKey)
        color: Theme.app.accent
        font.underline: root.highlighted
        font.weight: 600
    }
}
