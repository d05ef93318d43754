import QtQuick
import QtQuick.Controls
import Brevlin.Frame

// Shows the router's page stack. The router decides; this view only follows its signals and
// fades pages in and out over each route's duration.
StackView {
    id: root

    required property AppRouter router

    focus: true

    pushEnter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: root.router.transitionDuration }
    }
    pushExit: Transition {}
    popEnter: Transition {}
    popExit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: root.router.transitionDuration }
    }
    replaceEnter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: root.router.transitionDuration }
    }
    replaceExit: Transition {}

    Connections {
        target: root.router
        function onPagePushed(page) { root.push(page.screenUrl, { "page": page }) }
        function onTopReplaced(page) { root.replace(page.screenUrl, { "page": page }) }
        function onStackReplaced(page) { root.replace(null, page.screenUrl, { "page": page }) }
        function onPagePopped() { root.pop() }
    }

    Keys.onBackPressed: root.router.requestBack()
    Keys.onEscapePressed: root.router.requestBack()

    Component.onCompleted: root.router.attachNavigator(root)
    Component.onDestruction: root.router.detachNavigator(root)
}
