import QtQuick
import Brevlin.Frame

// The page of "app-gate": the gate screen over the application root's gate model. It has no
// way back; the application root takes it away when the configuration no longer asks for it.
ControllerScreen {
    id: root

    backAllowed: false

    GateScreen {
        anchors.fill: parent
        gate: root.controller.gate
    }
}
