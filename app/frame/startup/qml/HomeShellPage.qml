import QtQuick
import Brevlin.Frame

// The page of "home": the desktop shell. Its settings tab leads to the account management and
// category visibility pages.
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
            Column {
                anchors.centerIn: parent
                spacing: 12
                ThemeButton {
                    objectName: "manageAccountsButton"
                    width: 280
                    kind: "outlined"
                    label: qsTr("settings_account_management_title")
                    onActivated: root.controller.openRoute("account-management")
                }
                ThemeButton {
                    objectName: "categoryVisibilityButton"
                    width: 280
                    kind: "outlined"
                    label: qsTr("category_visibility_title")
                    onActivated: root.controller.openRoute("category-visibility")
                }
            }
        }
    }
}
