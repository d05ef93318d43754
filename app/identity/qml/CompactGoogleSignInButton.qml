import QtQuick
import Brevlin.Frame

// "Sign in with Google" of the compact forms: white, a light-grey border, no loading look.
FocusableTapTarget {
    id: root

    width: parent ? parent.width : 320
    height: 48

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
}
