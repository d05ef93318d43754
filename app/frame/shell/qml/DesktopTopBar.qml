import QtQuick
import Brevlin.Frame

// The desktop shell's top bar: the brand, one tab per section but settings, and the settings
// button.
Rectangle {
    id: root
    required property HomeShellModel shell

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
            onActivated: root.shell.selectFirstTopBarTab()
        }
        Item { width: 28; height: 1 }
        Repeater {
            model: root.shell.topBarTabs
            TopBarTab {
                id: tab
                required property int section
                required property string tabLabelKey
                objectName: "topBarTab" + tab.section
                label: qsTr(tab.tabLabelKey)
                selected: root.shell.currentSection === tab.section
                onActivated: root.shell.selectTab(tab.section)
            }
        }
    }
    SettingsIconButton {
        objectName: "topBarSettings"
        anchors.right: parent.right
        anchors.rightMargin: 24
        anchors.verticalCenter: parent.verticalCenter
        active: root.shell.current.isSettings
        unread: root.shell.unreadSupport
        onActivated: root.shell.selectSettings()
    }
}
