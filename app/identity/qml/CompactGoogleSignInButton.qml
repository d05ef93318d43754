import QtQuick
import Brevlin.Frame

// "Sign in with Google" of the compact forms: white, a light-grey border, the Google mark before
// the label, no loading look.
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
        GoogleMark {
            width: 20
            height: 20
            anchors.verticalCenter: parent.verticalCenter
        }
        PlainText {
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("button_sign_in_with_google")
            color: "#1F1F1F"
            font.pixelSize: 15
            font.weight: 600
        }
    }
}
