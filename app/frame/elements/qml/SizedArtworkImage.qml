import QtQuick
import Brevlin.Frame

// A remote image at a given size without a loading box; a failure shows the failure content.
Item {
    id: root
    property string imageUrl
    property real imageWidth: NaN
    property real imageHeight: NaN
    property int fillMode: Image.PreserveAspectCrop
    property Component failure
    readonly property bool failed: image.status === Image.Error || root.imageUrl.length === 0

    implicitWidth: isFinite(root.imageWidth) ? root.imageWidth : 0
    implicitHeight: isFinite(root.imageHeight) ? root.imageHeight : 0

    Image {
        id: image
        objectName: "sizedPicture"
        anchors.fill: parent
        visible: !root.failed
        asynchronous: true
        fillMode: root.fillMode
        sourceSize.width: ArtworkSizing.decodeWidth(isFinite(root.imageWidth) ? root.imageWidth : root.width)
        source: root.imageUrl.length > 0 ? ArtworkSource.of(root.imageUrl) : ""
    }
    Loader {
        anchors.fill: parent
        active: root.failed && root.failure !== null
        sourceComponent: root.failure
    }
}
