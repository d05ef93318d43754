import QtQuick
import Brevlin.Frame
import Brevlin.Player

// The page's body: the video area (the layer stack, or only the error view while there is an
// error) and, in the split layout of a tall window, the list panel under it. The desktop never
// allows the split, so the video fills the window there.
Item {
    id: root
    required property PlayerPage player
    property bool splitAllowed: false
    // What fills the list panel; given by whoever offers the page's lists.
    property Component listPanelContent: null
    property string listSectionLabel
    readonly property size window: Qt.size(root.width, root.height)
    readonly property rect videoRect: root.player ? root.player.videoRectIn(root.window, root.splitAllowed)
                                                  : Qt.rect(0, 0, root.width, root.height)
    readonly property rect panelRect: root.player ? root.player.panelRectIn(root.window, root.splitAllowed) : Qt.rect(0, 0, 0, 0)
    // The picture, drawn into the window, covers the whole frame.
    readonly property bool pictureCoversFrame: layerStack.visible && layerStack.pictureCoversStack && root.panelRect.width <= 0
                                               && root.videoRect.width >= root.width && root.videoRect.height >= root.height

    Item {
        objectName: "videoArea"
        x: root.videoRect.x; y: root.videoRect.y
        width: root.videoRect.width; height: root.videoRect.height

        PlayerLayerStack {
            id: layerStack
            objectName: "layerStack"
            anchors.fill: parent
            visible: root.player && root.player.errorMessage.length === 0
            player: root.player
            compact: root.panelRect.width > 0
        }
        PlayerErrorView {
            objectName: "errorView"
            anchors.fill: parent
            visible: root.player && root.player.errorMessage.length > 0
            message: root.player ? root.player.errorMessage : ""
            showNextChannel: root.player ? root.player.offersNextChannel : false
            onBack: root.player.leave()
            onRetry: root.player.retryCurrent()
            onNextChannel: root.player.nextItem()
        }
    }
    Loader {
        objectName: "listPanelLoader"
        x: root.panelRect.x; y: root.panelRect.y
        width: root.panelRect.width; height: root.panelRect.height
        active: root.panelRect.width > 0 && root.panelRect.height > 0
        sourceComponent: PlayerListPanel {
            player: root.player
            content: root.listPanelContent
            sectionLabel: root.listSectionLabel
        }
    }
}
