import QtQuick
import Brevlin.Frame

// The compact home shell: loading and error pages, or the current section's page above a
// bottom navigation bar, with the search button on every section but settings.
Rectangle {
    id: root
    required property HomeShellModel shell
    property var pages: ({})
    readonly property var itemIcons: ["movie", "tv", "live_tv", "settings"]
    readonly property var itemKeys: ["nav_movies", "nav_series", "nav_tv", "nav_settings"]
    color: Theme.scheme.surface

    Column {
        objectName: "compactLoading"
        anchors.centerIn: parent
        visible: root.shell.contentState === "initial" || root.shell.contentState === "loading"
        spacing: 16
        CircularProgress {
            anchors.horizontalCenter: parent.horizontalCenter
            size: 36
            stroke: 3.5
            color: Theme.scheme.primary
        }
        PlainText {
            text: qsTr("home_loading_content")
            font.pixelSize: 14
            color: Theme.scheme.onSurface
        }
    }
    Column {
        objectName: "compactError"
        anchors.centerIn: parent
        width: parent.width
        visible: root.shell.contentState === "error"
        spacing: 16
        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "error_outline"
            size: 64
            color: Theme.scheme.error
        }
        PlainText {
            objectName: "compactErrorText"
            x: 32
            width: parent.width - 64
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: root.shell.errorKey.length > 0 ? qsTr(root.shell.errorKey) : ""
            color: Theme.scheme.onSurface
        }
        ThemeButton {
            anchors.horizontalCenter: parent.horizontalCenter
            label: qsTr("button_retry")
            onActivated: root.shell.retry()
        }
        ThemeButton {
            anchors.horizontalCenter: parent.horizontalCenter
            label: qsTr("settings_account_management_title")
            onActivated: root.shell.openAccountManagement()
        }
    }
    Item {
        objectName: "compactLoaded"
        anchors.fill: parent
        visible: root.shell.contentState === "loaded"

        Flickable {
            id: body
            objectName: "compactBody"
            anchors.top: parent.top
            anchors.bottom: nav.top
            width: parent.width
            contentHeight: height
            // Pull-to-refresh from the top edge, on every section but settings.
            boundsBehavior: root.shell.currentSection === 3 ? Flickable.StopAtBounds : Flickable.DragOverBounds
            onDragEnded: if (contentY < -40 && root.shell.currentSection !== 3) root.shell.refreshSources()
            Loader {
                anchors.fill: parent
                sourceComponent: root.pages[root.shell.currentSection]
            }
            EmptyStateView {
                anchors.centerIn: parent
                visible: root.pages[root.shell.currentSection] === undefined
                icon: root.itemIcons[root.shell.currentSection]
                title: qsTr(root.itemKeys[root.shell.currentSection])
            }
        }
        FocusableTapTarget {
            objectName: "compactSearch"
            visible: root.shell.currentSection !== 3
            anchors.right: parent.right
            anchors.bottom: nav.top
            anchors.margins: 16
            width: 56
            height: 56
            Accessible.name: qsTr("search_recent")
            onActivated: root.shell.openSearch()
            Rectangle {
                anchors.fill: parent
                radius: 16
                color: Theme.scheme.primary
                Icon { anchors.centerIn: parent; name: "search"; size: 32; color: Theme.scheme.onPrimary }
            }
        }
        Rectangle {
            id: nav
            objectName: "compactNav"
            anchors.bottom: parent.bottom
            width: parent.width
            height: 72
            color: Theme.scheme.surfaceContainer
            Row {
                anchors.fill: parent
                Repeater {
                    model: root.shell.sections
                    FocusableTapTarget {
                        required property int modelData
                        readonly property bool current: root.shell.currentSection === modelData
                        objectName: "compactNavItem" + modelData
                        width: nav.width / root.shell.sections.length
                        height: nav.height
                        onActivated: root.shell.selectHomeSection(modelData)
                        Column {
                            anchors.centerIn: parent
                            spacing: 4
                            Icon {
                                anchors.horizontalCenter: parent.horizontalCenter
                                name: root.itemIcons[modelData]
                                size: 24
                                color: current ? Theme.scheme.primary : Theme.scheme.onSurfaceVariant
                                Rectangle {
                                    visible: modelData === 3 && root.shell.unreadSupport
                                    width: 8; height: 8; radius: 4
                                    x: parent.width - 4; y: -2
                                    color: Theme.scheme.error
                                }
                            }
                            PlainText {
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: qsTr(root.itemKeys[modelData])
                                font.pixelSize: 12
                                font.weight: current ? 600 : 500
                                color: current ? Theme.scheme.primary : Theme.scheme.onSurfaceVariant
                            }
                        }
                    }
                }
            }
        }
    }
}
