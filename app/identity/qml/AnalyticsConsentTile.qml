import QtQuick
import Brevlin.Frame

// The analytics consent switch. With confirmOff, switching off asks first.
SettingsListEntry {
    id: root
    required property AnalyticsConsentController controller
    property bool longSubtitle: true
    property bool confirmOff: false
    property bool asking: false

    objectName: "analyticsConsentTile"
    icon: "insights"
    title: qsTr("analytics_consent_title")
    subtitle: qsTr(root.longSubtitle ? "analytics_consent_subtitle" : "analytics_consent_subtitle_short")
    onActivated: root.flip()

    function flip() {
        if (!root.controller) return
        const next = !root.controller.consent
        if (!next && root.confirmOff) root.asking = true
        else root.controller.setAnalyticsConsent(next)
    }

    ThemeSwitch {
        objectName: "consentSwitch"
        checked: root.controller !== null && root.controller.consent
        onToggled: { checked = Qt.binding(() => root.controller !== null && root.controller.consent); root.flip() }
    }
    Rectangle {
        objectName: "consentConfirm"
        visible: root.asking
        parent: root
        anchors.fill: parent
        color: Theme.app.surfaceRaised
        radius: 6
        Row {
            anchors.centerIn: parent
            spacing: 12
            PlainText {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("analytics_consent_off_confirm")
                color: Theme.app.textPrimary
            }
            ThemeButton {
                label: qsTr("button_cancel")
                onActivated: root.asking = false
            }
            ThemeButton {
                kind: "filled"
                label: qsTr("analytics_consent_turn_off")
                onActivated: { root.asking = false; root.controller.setAnalyticsConsent(false) }
            }
        }
    }
}
