import QtQuick
import Brevlin.Frame

// One icon of the Material icon font, `size` pixels square.
Text {
    id: root
    property string name
    property real size: 24
    width: size
    height: size
    text: Icons.glyph(root.name)
    textFormat: Text.PlainText
    font.family: Theme.iconFontFamily
    font.pixelSize: root.size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    color: Theme.app.textPrimary
}
