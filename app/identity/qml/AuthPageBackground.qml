import QtQuick
import QtQuick.Shapes
import Brevlin.Frame

// The shared frame of the auth pages: the theme's background with a faint accent glow a little
// above the middle, and on it, centred and scrolling when the window is short, the brand mark
// over a card at most 420 wide that holds the page's form.
Rectangle {
    id: root
    default property alias content: column.data

    color: Theme.app.background

    Shape {
        id: glow
        objectName: "authGlow"
        anchors.fill: parent
        ShapePath {
            strokeWidth: 0
            strokeColor: "transparent"
            fillGradient: RadialGradient {
                centerX: glow.width / 2
                centerY: glow.height * 0.42
                focalX: centerX
                focalY: centerY
                centerRadius: Math.max(glow.width, glow.height) * 0.55
                focalRadius: 0
                GradientStop { position: 0; color: Qt.rgba(Theme.app.accent.r, Theme.app.accent.g, Theme.app.accent.b, 0.07) }
                GradientStop { position: 1; color: "transparent" }
            }
            startX: 0; startY: 0
            PathLine { x: glow.width; y: 0 }
            PathLine { x: glow.width; y: glow.height }
            PathLine { x: 0; y: glow.height }
            PathLine { x: 0; y: 0 }
        }
    }

    Flickable {
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, stack.implicitHeight + 96)
        clip: true

        Column {
            id: stack
            width: Math.min(420, parent.width - 48)
            anchors.centerIn: parent
            spacing: 24

            BrandLogo {
                objectName: "authBrand"
                anchors.horizontalCenter: parent.horizontalCenter
                iconSize: 36
                fontSize: 22
            }
            Item {
                id: card
                objectName: "authCard"
                width: parent.width
                height: column.implicitHeight + 64

                // A soft shadow: a few faint, growing outlines under the card.
                Repeater {
                    model: 4
                    Rectangle {
                        required property int index
                        anchors.fill: parent
                        anchors.margins: -(index + 1) * 2
                        anchors.topMargin: -(index + 1) * 2 + 4
                        radius: 10 + (index + 1) * 2
                        color: "transparent"
                        border.width: 2
                        border.color: Qt.rgba(0, 0, 0, (Theme.dark ? 0.16 : 0.05) / (index + 1))
                    }
                }
                Rectangle {
                    anchors.fill: parent
                    radius: 10
                    color: Theme.app.surface
                    border.width: 1
                    border.color: Theme.app.border
                }
                Column {
                    id: column
                    x: 32
                    y: 32
                    width: parent.width - 64
                    spacing: 16
                }
            }
        }
    }
}
