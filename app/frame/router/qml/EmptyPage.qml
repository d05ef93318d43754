import QtQuick
import Brevlin.Frame

// The page of a route whose build failed (a missing argument record): no content.
ControllerScreen {
    id: root
}
