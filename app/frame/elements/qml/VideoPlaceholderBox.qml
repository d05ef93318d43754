import QtQuick
import Brevlin.Frame

Rectangle {
    color: Theme.status.placeholder
    Icon { anchors.centerIn: parent; name: "play_circle_outline"; size: 40; color: Theme.status.placeholderIcon }
}
