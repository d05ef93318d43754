import QtQuick
import Brevlin.Frame
import Brevlin.Collections

// The page of the route "favorites".
ControllerScreen {
    id: root

    readonly property FavoritesScreenController screen: root.controller as FavoritesScreenController

    FavoritesPageBody {
        anchors.fill: parent
        screen: root.screen
        visible: root.screen !== null
    }

    Keys.onEscapePressed: root.screen.close()
}
