import QtQuick
import QtQuick.Controls.Basic as Controls
import Brevlin.Frame

// The theme's slider: the filled part and the round handle in the primary colour over a faint
// track, the handle growing while pressed. Values, `moved` and keys are the control's own.
Controls.Slider {
    id: root
    // The unfilled track; over video a light veil reads better than the theme's.
    property color trackColor: Theme.alpha(Theme.scheme.primary, 0.24)

    implicitWidth: 200
    implicitHeight: 24
    leftPadding: 0
    rightPadding: 0
    topPadding: 6
    bottomPadding: 6

    background: Rectangle {
        x: root.leftPadding
        y: root.topPadding + root.availableHeight / 2 - height / 2
        width: root.availableWidth
        height: 4
        radius: 2
        color: root.trackColor
        opacity: root.enabled ? 1 : 0.38

        Rectangle {
            objectName: "sliderFill"
            width: root.visualPosition * parent.width
            height: parent.height
            radius: 2
            color: Theme.scheme.primary
        }
    }
    handle: Rectangle {
        objectName: "sliderHandle"
        readonly property real size: root.pressed ? 18 : 14
        x: root.leftPadding + root.visualPosition * (root.availableWidth - width)
        y: root.topPadding + root.availableHeight / 2 - height / 2
        width: size
        height: size
        radius: size / 2
        color: Theme.scheme.primary
        visible: root.enabled
    }
}
