import QtQuick
import Brevlin.Frame

// The compact home shell: loading and error pages, or the current section's page above a
// bottom navigation bar, with the search button on every section but settings.
Rectangle {
    id: root
    required property HomeShellModel shell
    // The sections' pages, by section key (as in DesktopShell); a section without one shows its
    // placeholder.
    property var pages: ({})
    color: Theme.scheme.surface

    Column {
        objectName: "compactLoading"
        anchors.centerIn: parent
        visible: root.shell.state === HomeShellModel.HomeInitial || root.shell.state === HomeShellModel.HomeLoading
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
        visible: root.shell.state === HomeShellModel.HomeError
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
        visible: root.shell.state === HomeShellModel.HomeLoaded

        Flickable {
            id: body
            objectName: "compactBody"
            anchors.top: parent.top
            anchors.bottom: nav.top
            width: parent.width
            contentHeight: height
            // Pull-to-refresh from the top edge, on every section but settings.
            boundsBehavior: root.shell.current.isSettings ? Flickable.StopAtBounds : Flickable.DragOverBounds
            onDragEnded: if (contentY < -40 && !root.shell.current.isSettings) root.shell.refreshSources()
            Loader {
                anchors.fill: parent
                sourceComponent: root.pages[root.shell.current.key]
            }
            EmptyStateView {
                objectName: "sectionPlaceholder"
                anchors.centerIn: parent
                visible: root.pages[root.shell.current.key] === undefined
                icon: root.shell.current.icon
                title: qsTr(root.shell.current.navLabelKey)
            }
        }
        FocusableTapTarget {
            objectName: "compactSearch"
            visible: !root.shell.current.isSettings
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
                    id: navItems
                    model: root.shell.sections
                    FocusableTapTarget {
                        id: navItem
                        required property int section
                        required property string icon
                        required property string navLabelKey
                        required property bool isSettings
                        readonly property bool current: root.shell.currentSection === navItem.section
                        objectName: "compactNavItem" + navItem.section
                        width: nav.width / navItems.count
                        height: nav.height
                        onActivated: root.shell.selectHomeSection(navItem.section)
                        Column {
                            anchors.centerIn: parent
                            spacing: 4
                            Icon {
                                anchors.horizontalCenter: parent.horizontalCenter
                                name: navItem.icon
                                size: 24
                                color: navItem.current ? Theme.scheme.primary : Theme.scheme.onSurfaceVariant
                                Rectangle {
                                    objectName: "compactUnreadDot"
                                    visible: navItem.isSettings && root.shell.unreadSupport
                                    width: 8; height: 8; radius: 4
                                    x: parent.width - 4; y: -2
                                    color: Theme.scheme.error
                                }
                            }
                            PlainText {
                                objectName: "compactNavLabel"
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: qsTr(navItem.navLabelKey)
                                font.pixelSize: 12
                                font.weight: navItem.current ? 600 : 500
                                color: navItem.current ? Theme.scheme.primary : Theme.scheme.onSurfaceVariant
                            }
                        }
                    }
                }
            }
        }
    }
}
