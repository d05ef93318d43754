import QtQuick

// The Google "G" in its four colours, drawn from the branding asset.
Image {
    objectName: "googleMark"
    source: "qrc:/qt/qml/Brevlin/Frame/branding/google_logo.svg"
    sourceSize: Qt.size(width * 2, height * 2)
    smooth: true
}
