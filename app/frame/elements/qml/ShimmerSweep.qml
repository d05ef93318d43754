import QtQuick
import Brevlin.Frame

// A highlight band that sweeps left to right over the opaque parts of its content every 1.6 s.
// The content is drawn into a layer and recoloured by a gradient where it is opaque.
Item {
    id: root
    default property alias content: source.data
    property real t: 0
    readonly property color base: Theme.app.surfaceRaised
    readonly property color highlight: Theme.mix(Theme.app.surfaceRaised, Theme.app.textMuted, 0.35)

    NumberAnimation on t {
        from: 0
        to: 1
        duration: 1600
        loops: Animation.Infinite
        running: root.visible
    }
    Item {
        id: source
        anchors.fill: parent
        layer.enabled: true
        layer.effect: ShaderEffect {
            property real v: 2 * root.t - 0.5
            property color base: root.base
            property color highlight: root.highlight
            fragmentShader: "qrc:/qt/qml/Brevlin/Frame/elements/shaders/shimmer.frag.qsb"
        }
    }
}
