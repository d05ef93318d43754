import QtQuick
import Brevlin.Frame

// "Sign in with Google": a light button with the label, a spinner while it loads.
FocusableTapTarget {
    id: root
    property bool loading: false

    width: parent ? parent.width : 320
    height: 48
    opacity: root.enabled || root.loading ? 1 : 0.5

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: "#FFFFFF"
        border.width: 1
        border.color: root.focused ? Theme.app.accent : "#DADCE0"
    }
    Row {
        anchors.centerIn: parent
        spacing: 10
        visible: !root.loading
        PlainText {
            text: "G"
            color: "#4285F4"
            font.pixelSize: 18
            font.weight: 700
        }
        PlainText {
            text: qsTr("button_sign_in_with_google")
            color: "#1F1F1F"
            font.pixelSize: 15
            font.weight: 600
        }
    }
    CircularProgress {
        anchors.centerIn: parent
        visible: root.loading
        size: 20
        color: "#4285F4"
    }
}
