import QtQuick
import Brevlin.Frame

Rectangle { color: Theme.app.surfaceRaised }
