import QtQuick
import Brevlin.Frame

// Over the navigator: the component that the program registered to draw over every route, made
// once with its properties; nothing without one.
Loader {
    id: root
    required property RouteOverlay overlay

    active: root.overlay !== null
    Component.onCompleted: if (root.overlay) root.setSource(root.overlay.source, root.overlay.properties)
}
