import QtQuick
import Brevlin.Frame

// The desktop shell's top bar: the brand, one tab per section but settings, and the settings
// button.
Rectangle {
    id: root
    required property HomeShellModel shell
    readonly property var tabKeys: ["desktop_tab_movies", "desktop_tab_series", "desktop_tab_tv_channels", "desktop_tab_settings"]

    implicitHeight: 68
    color: Theme.app.surface
    Behavior on color { ColorAnimation { duration: Theme.topBarMs } }

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Theme.app.border
    }
    Row {
        x: 24
        height: parent.height
        BrandHeader {
            objectName: "topBarBrand"
            anchors.verticalCenter: parent.verticalCenter
            hasAction: true
            onActivated: if (root.shell.topBarSections.length > 0) root.shell.selectTab(root.shell.topBarSections[0])
        }
        Item { width: 28; height: 1 }
        Repeater {
            model: root.shell.topBarSections
            TopBarTab {
                required property int modelData
                objectName: "topBarTab" + modelData
                label: qsTr(root.tabKeys[modelData])
                selected: root.shell.currentSection === modelData
                onActivated: root.shell.selectTab(modelData)
            }
        }
    }
    SettingsIconButton {
        objectName: "topBarSettings"
        anchors.right: parent.right
        anchors.rightMargin: 24
        anchors.verticalCenter: parent.verticalCenter
        active: root.shell.currentSection === 3
        unread: root.shell.unreadSupport
        onActivated: root.shell.selectTab(3)
    }
}
