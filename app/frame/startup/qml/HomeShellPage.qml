import QtQuick
import Brevlin.Frame

// The page of "home": the desktop shell. Its settings tab leads to the account management page.
ControllerScreen {
    id: root

    DesktopShell {
        anchors.fill: parent
        shell: HomeShellModel { }
        pages: ({ settings: settingsSection })
    }

    Component {
        id: settingsSection
        Item {
            ThemeButton {
                objectName: "manageAccountsButton"
                anchors.centerIn: parent
                kind: "outlined"
                label: qsTr("settings_account_management_title")
                onActivated: root.controller.openRoute("account-management")
            }
        }
    }
}
