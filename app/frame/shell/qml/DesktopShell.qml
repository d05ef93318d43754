import QtQuick
import Brevlin.Frame

// The desktop shell of the "home" route: the top bar, the search bar of the current tab and the
// tab's content. Plain keys "1", "2" and "3" pick the movies, series and TV channels tabs and "/"
// moves into the search field, all while no text field has the focus (a focused field takes the
// keys as text); Escape clears the search and leaves the field, and on settings goes back to the
// tab settings were opened from.
FocusScope {
    id: root
    required property HomeShellModel shell
    // The tabs' pages, by section key ("movies", "series", "tvChannels", "settings"); a tab
    // without one shows its placeholder.
    property var pages: ({})
    property var recentSearches: []
    signal searchEdited(string text)
    signal searchSubmitted(string text)
    signal searchLeft(string text)
    signal recentPicked(string term)
    signal recentCleared()

    focus: true
    Component.onCompleted: root.forceActiveFocus()

    Connections {
        target: root.shell
        function onSearchCleared() { search.text = ""; root.searchEdited("") }
    }

    Keys.onPressed: (event) => {
        const plain = (event.modifiers & ~Qt.KeypadModifier) === Qt.NoModifier
        if (event.key === Qt.Key_Escape && root.shell.current.isSettings) {
            root.shell.leaveSettings()
            root.forceActiveFocus()
            event.accepted = true
            return
        }
        if (event.key === Qt.Key_Escape) {
            search.text = ""
            root.searchEdited("")
            search.dropFocus()
            root.forceActiveFocus()
            event.accepted = true
            return
        }
        if (!plain || search.inputFocused) return
        if (root.shell.selectTabByShortcut(event.key)) {
            event.accepted = true
        } else if (event.key === Qt.Key_Slash && !root.shell.current.isSettings) {
            search.takeFocus()
            event.accepted = true
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.app.background
    }
    Column {
        anchors.fill: parent
        DesktopTopBar {
            objectName: "desktopTopBar"
            width: parent.width
            shell: root.shell
        }
        DesktopSearchField {
            id: search
            objectName: "desktopSearch"
            width: parent.width
            visible: !root.shell.current.isSettings
            // Sized from its condition, not from `visible`, which also turns false while the whole
            // page is hidden under another: the tab's grid would grow and lose its place.
            height: root.shell.current.isSettings ? 0 : implicitHeight
            hint: qsTr(root.shell.current.hintKey)
            recentSearches: root.recentSearches
            onEdited: (text) => root.searchEdited(text)
            onCleared: { search.text = ""; root.searchEdited("") }
            onSubmitted: (text) => root.searchSubmitted(text)
            onFocusLeft: (text) => root.searchLeft(text)
            onRecentPicked: (term) => { search.text = term; root.recentPicked(term) }
            onRecentCleared: root.recentCleared()
        }
        Item {
            id: content
            objectName: "desktopTabContent"
            width: parent.width
            height: parent.height - y
            Loader {
                anchors.fill: parent
                active: root.pages[root.shell.current.key] !== undefined
                sourceComponent: root.pages[root.shell.current.key]
            }
            EmptyStateView {
                objectName: "tabPlaceholder"
                anchors.centerIn: parent
                width: Math.min(parent.width, 480)
                visible: root.pages[root.shell.current.key] === undefined
                icon: root.shell.current.icon
                title: qsTr(root.shell.current.tabLabelKey)
            }
        }
    }
}
