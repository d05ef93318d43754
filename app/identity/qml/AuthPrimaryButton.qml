import QtQuick
import Brevlin.Frame

// The filled button of an auth form: a spinner in place of the label while it loads, when it
// cannot be pressed either.
FocusableTapTarget {
    id: root
    required property string labelKey
    property bool loading: false
    property bool outlined: false

    width: parent ? parent.width : 320
    height: 48
    opacity: root.enabled || root.loading ? 1 : 0.5

    Rectangle {
        objectName: "authButtonBackground"
        anchors.fill: parent
        radius: 6
        color: root.outlined ? "transparent" : Theme.app.accent
        border.width: root.outlined || root.focused ? 1 : 0
        border.color: root.outlined ? Theme.app.border : Theme.app.textPrimary
    }
    PlainText {
        anchors.centerIn: parent
        visible: !root.loading
        text: qsTr(root.labelKey)
        color: root.outlined ? Theme.app.textPrimary : Theme.app.onAccent
        font.pixelSize: 15
        font.weight: 600
    }
    CircularProgress {
        anchors.centerIn: parent
        objectName: "buttonSpinner"
        visible: root.loading
        size: 18
        stroke: 2
        color: root.outlined ? Theme.app.accent : Theme.app.onAccent
    }
}
