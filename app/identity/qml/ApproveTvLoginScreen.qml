import QtQuick
import Brevlin.Frame
import Brevlin.Identity

// The page of "approve-tv-login": one view per step of its controller. While scanning, the bar's
// back arrow returns to manual entry instead of leaving.
ControllerScreen {
    id: root
    readonly property ApproveTvLoginPage approval: root.controller as ApproveTvLoginPage
    readonly property ApproveTvLoginController flow: root.approval ? root.approval.flow : null
    readonly property string step: root.flow ? root.flow.step : "entry"

    Keys.onEscapePressed: if (root.approval) root.approval.back()

    Rectangle { anchors.fill: parent; color: Theme.app.background }

    Rectangle {
        id: bar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 64
        color: Theme.app.surface
        Rectangle { anchors { left: parent.left; right: parent.right; bottom: parent.bottom } height: 1; color: Theme.app.border }
        FocusableTapTarget {
            id: backButton
            objectName: "backButton"
            anchors { left: parent.left; leftMargin: 12; verticalCenter: parent.verticalCenter }
            width: 40; height: 40
            Accessible.name: qsTr("button_back")
            onActivated: root.approval.back()
            Icon { anchors.centerIn: parent; name: "arrow_back"; color: backButton.highlighted ? Theme.app.accent : Theme.app.textPrimary }
        }
        PlainText {
            anchors { left: backButton.right; leftMargin: 12; right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
            text: qsTr("tv_login_approve_title")
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: 20
            font.weight: 700
        }
    }

    Item {
        id: body
        anchors { left: parent.left; right: parent.right; top: bar.bottom; bottom: parent.bottom }

        TvCodeEntryView {
            objectName: "entryView"
            anchors.fill: parent
            visible: root.step === "entry"
            approval: root.approval
        }
        Loader {
            objectName: "scannerView"
            anchors.fill: parent
            active: root.step === "scanning" && root.approval !== null && root.approval.scanner !== null
            sourceComponent: TvCodeScannerView {
                scanner: root.approval.scanner
                onManualEntry: root.flow.showManualEntry()
            }
        }
        TvLoginConfirmView {
            objectName: "confirmView"
            anchors.fill: parent
            visible: root.step === "confirming" || root.step === "working"
            flow: root.flow
        }
        TvLoginResultView {
            objectName: "approvedView"
            anchors.fill: parent
            visible: root.step === "approved"
            icon: "check_circle"
            iconColor: Theme.status.success
            titleKey: "tv_login_approve_done_title"
            message: qsTr("tv_login_approve_done_message")
        }
        TvLoginResultView {
            objectName: "deniedView"
            anchors.fill: parent
            visible: root.step === "denied"
            icon: "block"
            iconColor: Theme.status.error
            titleKey: "tv_login_approve_denied_title"
            message: qsTr("tv_login_approve_denied_message")
            showOk: true
            onOk: root.approval.close()
        }
        TvLoginResultView {
            objectName: "errorView"
            anchors.fill: parent
            visible: root.step === "error"
            icon: "error_outline"
            iconColor: Theme.status.error
            titleKey: "title_error"
            message: root.flow && root.flow.errorMessage !== "" ? root.flow.errorMessage : qsTr("tv_login_approve_failed")
            showRescan: true
            onRescan: root.flow.showManualEntry()
        }
    }
}
