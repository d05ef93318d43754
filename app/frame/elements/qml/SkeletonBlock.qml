import QtQuick
import Brevlin.Frame

Rectangle {
    radius: 6
    color: Theme.app.surfaceRaised
}
