import QtQuick
import Brevlin.Frame

// "Sign in with Google": a white button with the Google mark and the label; while it loads the
// mark gives way to a spinner and presses are ignored.
FocusableTapTarget {
    id: root
    property bool loading: false

    width: parent ? parent.width : 320
    height: 48
    enabled: !root.loading

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: "#FFFFFF"
        opacity: root.enabled || root.loading ? 1 : 0.7
        border.width: 1
        border.color: root.focused ? Theme.app.accent : "#DADCE0"
    }
    Row {
        anchors.centerIn: parent
        spacing: 10
        Item {
            width: 20
            height: 20
            anchors.verticalCenter: parent.verticalCenter
            GoogleMark {
                anchors.fill: parent
                visible: !root.loading
            }
            CircularProgress {
                anchors.centerIn: parent
                visible: root.loading
                size: 18
                stroke: 2
                color: "#1F1F1F"
            }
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
