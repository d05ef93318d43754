import QtQuick
import QtQuick.Controls
import Brevlin.Frame
import Brevlin.Browse

// The page of the route "content-detail" in the wide layout. It takes the keyboard when it
// comes to rest, and again when the player above it closes, so Play has the focus.
ControllerScreen {
    id: root

    readonly property ContentDetailScreen screen: root.controller as ContentDetailScreen

    StackView.onActivated: body.forceActiveFocus()
    // The navigator hands the page itself the keyboard when the page above it goes: it passes on
    // to the body, whose Play holds the focus.
    onActiveFocusChanged: if (root.activeFocus && !body.activeFocus) body.forceActiveFocus()

    ContentDetailBody {
        id: body
        anchors.fill: parent
        screen: root.screen
        visible: root.screen !== null
        focus: true
    }
}
