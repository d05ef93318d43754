import QtQuick

// The application's root until the route table and the shell take over.
Rectangle {
    id: root
    color: "#101114"

    Text {
        anchors.centerIn: parent
        text: "Brevlin"
        color: "#F2660B"
        font.pixelSize: 48
        font.family: "Sora"
    }
}
