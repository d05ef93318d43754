import QtQuick
import Brevlin.Frame

// The one element through which remote artwork is shown: the image URL, then the alternative,
// then the icon box; a loading box until the picture arrives; decoded at twice the laid-out
// width (or the given decode width) through the artwork cache.
Item {
    id: root
    property string imageUrl
    property string fallbackIcon: "movie"
    property string alternativeUrl
    property int fillMode: Image.PreserveAspectCrop
    property int alignment: Qt.AlignCenter
    property real inset: 0
    property int decodeWidth: 0

    readonly property var chain: ArtworkSizing.chain(root.imageUrl, root.alternativeUrl)
    property int failures: 0
    onChainChanged: root.failures = 0
    readonly property string currentUrl: root.failures < root.chain.length ? root.chain[root.failures] : ""
    readonly property bool showingIcon: root.currentUrl.length === 0
    readonly property int effectiveDecodeWidth: root.decodeWidth > 0 ? root.decodeWidth
                                                : ArtworkSizing.decodeWidth(root.width - 2 * root.inset)

    ArtworkIconBox {
        objectName: "artworkIconBox"
        anchors.fill: parent
        // Without any URL the box fills the element, inset and all.
        anchors.margins: root.chain.length === 0 ? 0 : root.inset
        visible: root.showingIcon
        icon: root.fallbackIcon
    }
    Item {
        anchors.fill: parent
        anchors.margins: root.inset
        visible: !root.showingIcon
        ArtworkLoadingBox {
            objectName: "artworkLoadingBox"
            anchors.fill: parent
            visible: image.status !== Image.Ready
        }
        Image {
            id: image
            objectName: "artworkPicture"
            anchors.fill: parent
            asynchronous: true
            cache: true
            fillMode: root.fillMode
            horizontalAlignment: root.alignment & Qt.AlignHorizontal_Mask ? (root.alignment & Qt.AlignHorizontal_Mask) : Image.AlignHCenter
            verticalAlignment: root.alignment & Qt.AlignVertical_Mask ? (root.alignment & Qt.AlignVertical_Mask) : Image.AlignVCenter
            sourceSize.width: root.effectiveDecodeWidth
            source: root.showingIcon ? "" : ArtworkSource.of(root.currentUrl)
            onStatusChanged: if (status === Image.Error) root.failures++
        }
    }
}
