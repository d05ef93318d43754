import QtQuick
import Brevlin.Frame

// A round icon button over video: white icon, its tooltip, 30 % when disabled.
FocusableTapTarget {
    id: root
    property string icon
    property string tooltipKey
    property real size: 26
    implicitWidth: root.size + 16
    implicitHeight: root.size + 16
    opacity: root.enabled ? 1 : 0.3

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: root.highlighted && root.enabled ? Qt.rgba(1, 1, 1, 0.16) : "transparent"
    }
    Icon {
        anchors.centerIn: parent
        name: root.icon
        size: root.size
        color: "white"
    }
    AppToolTip { visible: root.hovered && root.tooltipKey.length > 0; text: qsTr(root.tooltipKey); delay: 600 }
}
