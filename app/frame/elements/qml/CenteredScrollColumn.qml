import QtQuick
import Brevlin.Frame

// A vertical scroll view whose content is at least as tall as the page minus the inset, centred
// in that space and at most `maximumWidth` wide: short content sits in the middle of the page,
// long content scrolls from the top inset.
Flickable {
    id: root
    property real maximumWidth: Infinity
    property real inset: 24
    default property alias content: holder.data
    readonly property real minimumContentHeight: Math.max(0, root.height - 2 * root.inset)

    contentWidth: width
    contentHeight: Math.max(root.minimumContentHeight, holder.childrenRect.height) + 2 * root.inset
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    Item {
        id: holder
        objectName: "centeredContent"
        width: Math.min(root.maximumWidth, Math.max(0, root.width - 2 * root.inset))
        height: holder.childrenRect.height
        x: (root.width - width) / 2
        y: root.inset + Math.max(0, (root.minimumContentHeight - height) / 2)
    }
}
