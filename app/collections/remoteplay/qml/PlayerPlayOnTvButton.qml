import QtQuick
import Brevlin.Frame
import Brevlin.RemotePlay

// The play-on-TV button of the player's controls: sends what plays (`currentRequest` answers its
// JSON or null), a small ring while a send runs. `control` is the page's PlayOnTvControl.
Item {
    id: root
    required property PlayOnTvControl control
    property var currentRequest: function() { return null }
    property color iconColor: "white"

    // A guest's player has no control: the button stays hidden and reads nothing from it.
    readonly property bool busy: root.control ? root.control.busy : false
    visible: root.control !== null && root.control.available
    implicitWidth: visible ? 44 : 0
    implicitHeight: 44

    FocusableTapTarget {
        objectName: "playerPlayOnTv"
        anchors.fill: parent
        enabled: !root.busy
        Accessible.name: qsTr("remote_play_button")
        onActivated: {
            const request = root.currentRequest()
            if (request && root.control) root.control.send(request)
        }
        Icon { anchors.centerIn: parent; visible: !root.busy; name: "tv"; size: 26; color: root.iconColor }
        CircularProgress { anchors.centerIn: parent; visible: root.busy; size: 22; color: root.iconColor }
    }
}
