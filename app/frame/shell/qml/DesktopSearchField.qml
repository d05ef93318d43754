import QtQuick
import QtQuick.Controls as QQC
import Brevlin.Frame

// The search field of the desktop shell: the input, the clear button and the recent searches.
Rectangle {
    id: root
    property string hint
    property var recentSearches: []
    property alias text: input.text
    readonly property bool inputFocused: input.activeFocus
    signal edited(string text)
    signal cleared()
    signal submitted(string text)
    // The input lost the keyboard focus (a click elsewhere, another page, Escape).
    signal focusLeft(string text)
    signal recentPicked(string term)
    signal recentCleared()

    function takeFocus() { input.forceActiveFocus() }
    function dropFocus() { input.focus = false; root.focus = false }

    implicitHeight: 64
    color: Theme.app.background

    Rectangle {
        id: box
        objectName: "searchBox"
        anchors.fill: parent
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        anchors.topMargin: 10
        anchors.bottomMargin: 10
        radius: 6
        color: Theme.app.surface
        border.width: input.activeFocus ? 1 : 0
        border.color: Theme.app.accent

        Icon {
            id: searchIcon
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            name: "search"
            size: 20
            color: Theme.app.textMuted
        }
        TextInput {
            id: input
            objectName: "searchInput"
            // A field takes no Tab stop by itself; the keyboard must reach the search too.
            activeFocusOnTab: true
            anchors.left: searchIcon.right
            anchors.leftMargin: 10
            anchors.right: trailing.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            clip: true
            font: Theme.font(15, 500)
            color: Theme.app.textPrimary
            selectionColor: Theme.alpha(Theme.app.accent, 0.4)
            selectedTextColor: Theme.app.textPrimary
            cursorDelegate: Rectangle { width: 2; color: Theme.app.accent; visible: input.cursorVisible }
            inputMethodHints: Qt.ImhNoPredictiveText
            EnterKey.type: Qt.EnterKeySearch
            onTextEdited: root.edited(input.text)
            onAccepted: root.submitted(input.text)
            onActiveFocusChanged: if (!input.activeFocus) root.focusLeft(input.text)
            PlainText {
                objectName: "searchHint"
                anchors.verticalCenter: parent.verticalCenter
                visible: input.text.length === 0
                text: root.hint
                font.pixelSize: 15
                color: Theme.app.textMuted
            }
        }
        Row {
            id: trailing
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            FocusableTapTarget {
                id: historyButton
                objectName: "searchHistory"
                visible: root.recentSearches.length > 0
                width: 34
                height: 34
                AppToolTip { visible: historyButton.hovered; text: qsTr("search_recent") }
                onActivated: recentMenu.popup(historyButton, 0, 0)
                Icon { anchors.centerIn: parent; name: "history"; size: 18; color: Theme.app.textMuted }
            }
            FocusableTapTarget {
                objectName: "searchClear"
                visible: input.text.length > 0
                width: 34
                height: 34
                onActivated: root.cleared()
                Icon { anchors.centerIn: parent; name: "close"; size: 18; color: Theme.app.textMuted }
            }
        }
    }
    QQC.Menu {
        id: recentMenu
        Repeater {
            model: root.recentSearches
            QQC.MenuItem {
                required property string modelData
                id: recentItem
                height: 48
                text: modelData
                contentItem: PlainText { text: recentItem.text; verticalAlignment: Text.AlignVCenter; elide: Text.ElideRight }
                onTriggered: root.recentPicked(modelData)
            }
        }
        QQC.MenuSeparator { height: 16 }
        QQC.MenuItem {
            id: clearItem
            text: qsTr("search_recent_clear")
            contentItem: PlainText { text: clearItem.text; verticalAlignment: Text.AlignVCenter }
            onTriggered: root.recentCleared()
        }
    }
}
