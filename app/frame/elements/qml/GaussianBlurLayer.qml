import QtQuick
import Brevlin.Frame

// Its content, blurred with a Gaussian of `sigma` pixels in both directions. The content is drawn
// into a texture at a quarter of its size and blurred there in two passes (across, then down),
// which keeps a large sigma cheap; the result is scaled back over the element. The software
// renderer has no shaders: there the content shows unblurred.
Item {
    id: root
    default property alias content: source.data
    property real sigma: 20
    readonly property real scale: 0.25
    readonly property bool blurs: GraphicsInfo.api !== GraphicsInfo.Software
    readonly property size textureSize: Qt.size(Math.max(1, Math.ceil(root.width * root.scale)),
                                                Math.max(1, Math.ceil(root.height * root.scale)))

    Item {
        id: source
        anchors.fill: parent
    }
    ShaderEffectSource {
        id: flat
        sourceItem: root.blurs ? source : null
        hideSource: root.blurs
        visible: false
        smooth: true
        textureSize: root.textureSize
    }
    ShaderEffect {
        id: across
        visible: root.blurs
        width: root.textureSize.width
        height: root.textureSize.height
        property var source: flat
        property point delta: Qt.point(1 / root.textureSize.width, 0)
        property real sigma: root.sigma * root.scale
        fragmentShader: "qrc:/qt/qml/Brevlin/Frame/elements/shaders/blur.frag.qsb"
    }
    ShaderEffectSource {
        id: acrossTexture
        sourceItem: root.blurs ? across : null
        hideSource: true
        visible: false
        smooth: true
    }
    ShaderEffect {
        objectName: "blurOutput"
        anchors.fill: parent
        visible: root.blurs
        property var source: acrossTexture
        property point delta: Qt.point(0, 1 / root.textureSize.height)
        property real sigma: root.sigma * root.scale
        fragmentShader: "qrc:/qt/qml/Brevlin/Frame/elements/shaders/blur.frag.qsb"
    }
}
