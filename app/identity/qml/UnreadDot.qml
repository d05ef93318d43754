import QtQuick
import Brevlin.Frame

// The support inbox's unread mark.
Rectangle {
    objectName: "unreadDot"
    width: 9
    height: 9
    radius: 4.5
    color: Theme.status.error
}
