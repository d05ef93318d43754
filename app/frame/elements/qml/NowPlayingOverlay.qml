import QtQuick
import Brevlin.Frame

Rectangle {
    color: Theme.alpha(Theme.status.videoBackground, 0.45)
    Icon { anchors.centerIn: parent; name: "equalizer"; size: 32; color: Theme.status.videoForeground }
}
