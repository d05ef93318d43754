import QtQuick
import Brevlin.Frame

// Covers the page's body while the form is busy: a translucent layer with a progress ring (and,
// on the add-account page, a text under it) that takes every click.
Rectangle {
    id: root
    property string text

    objectName: "resolvingOverlay"
    color: Qt.rgba(Theme.app.background.r, Theme.app.background.g, Theme.app.background.b, 0.4)
    Column {
        anchors.centerIn: parent
        spacing: 12
        CircularProgress { anchors.horizontalCenter: parent.horizontalCenter }
        PlainText { objectName: "resolvingText"; visible: root.text !== ""; text: root.text }
    }
    MouseArea { anchors.fill: parent }
}
