import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevlin.Frame
import Brevlin.Accounts

// The page of "account-management" (wide layout): the top bar, the form card beside the saved
// accounts, and the resolving overlay while the form is busy.
ControllerScreen {
    id: root

    // Not "page": the navigator sets that one to the route page.
    readonly property AccountManagementController management: root.controller as AccountManagementController

    Rectangle { anchors.fill: parent; color: Theme.app.background }

    Rectangle {
        id: topBar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 68
        color: Theme.app.surface
        Rectangle { anchors { left: parent.left; right: parent.right; bottom: parent.bottom } height: 1; color: Theme.app.border }
        BrandLogo { anchors { left: parent.left; leftMargin: 24; verticalCenter: parent.verticalCenter } }
        Row {
            anchors { right: parent.right; rightMargin: 24; verticalCenter: parent.verticalCenter }
            spacing: 8
            TopBarTextButton {
                objectName: "supportButton"
                visible: root.management.supportAvailable
                icon: "support_agent"
                label: qsTr("support_title")
                badge: root.management.supportUnread
                onActivated: root.management.openSupport()
            }
            TopBarTextButton {
                objectName: "logoutButton"
                icon: root.management.guest ? "login" : "logout"
                label: root.management.guest ? qsTr("button_sign_in_or_register") : qsTr("dialog_logout_title")
                onActivated: root.management.signOut()
            }
        }
    }

    Flickable {
        id: body
        anchors { left: parent.left; right: parent.right; top: topBar.bottom; bottom: parent.bottom }
        contentHeight: columns.implicitHeight + 48
        clip: true

        GridLayout {
            id: columns
            readonly property bool wide: body.width >= 900
            x: Math.max(24, (body.width - width) / 2)
            y: 24
            width: Math.min(1200, body.width - 48)
            columns: wide ? 2 : 1
            columnSpacing: 24
            rowSpacing: 24

            AccountFormCard {
                objectName: "formCard"
                page: root.management
                Layout.fillWidth: true
                Layout.preferredWidth: 45
                Layout.alignment: Qt.AlignTop
            }
            SavedAccountsCard {
                objectName: "savedCard"
                page: root.management
                Layout.fillWidth: true
                Layout.preferredWidth: 55
                Layout.alignment: Qt.AlignTop
            }
        }
    }
    WheelScroller { flickable: body }

    ResolvingOverlay {
        anchors { left: parent.left; right: parent.right; top: topBar.bottom; bottom: parent.bottom }
        visible: root.management.busy
    }
}
