import QtQuick
import Brevlin.Frame

// The dot on an icon for news the user has not seen, at the icon's top right corner.
Rectangle {
    objectName: "badgeDot"
    width: 8; height: 8; radius: 4
    anchors { right: parent.right; top: parent.top }
    color: Theme.status.error
}
