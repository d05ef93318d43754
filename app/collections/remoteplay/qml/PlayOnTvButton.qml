import QtQuick
import Brevlin.Frame
import Brevlin.RemotePlay

// The play-on-TV button of a detail screen: labelled or an icon, taking no space while there is no
// TV (or the feature is off). `buildRequest` answers the request's JSON, or null for nothing.
Item {
    id: root
    property string style: "labelled"
    property real leadingGap: 0
    property var buildRequest: function() { return null }

    readonly property bool shown: control.available
    visible: root.shown
    implicitWidth: root.shown ? root.leadingGap + (root.style === "icon" ? iconButton.width : labelled.implicitWidth) : 0
    implicitHeight: root.shown ? (root.style === "icon" ? iconButton.height : labelled.implicitHeight) : 0

    PlayOnTvControl { id: control }

    function press() {
        if (control.busy) return
        const request = root.buildRequest()
        if (request) control.send(request)
    }

    ThemeButton {
        id: labelled
        objectName: "playOnTvButton"
        x: root.leadingGap
        visible: root.style !== "icon"
        kind: "outlined"
        enabled: !control.busy
        label: control.busy ? "" : qsTr("remote_play_button")
        onActivated: root.press()
        CircularProgress { anchors.centerIn: parent; visible: control.busy; size: 18 }
    }
    FocusableTapTarget {
        id: iconButton
        objectName: "playOnTvIcon"
        x: root.leadingGap
        visible: root.style === "icon"
        width: 40; height: 40
        Accessible.name: qsTr("remote_play_button")
        onActivated: root.press()
        Icon { anchors.centerIn: parent; name: "tv"; size: 24; color: control.busy || iconButton.highlighted ? Theme.app.accent : Theme.app.textPrimary }
    }
}
