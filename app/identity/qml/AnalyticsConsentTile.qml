import QtQuick
import Brevlin.Frame

// The analytics consent switch. With confirmOff, switching off is only asked for (offRequested):
// the page puts the question and switches when the answer is yes.
SettingsListEntry {
    id: root
    required property AnalyticsConsentController controller
    property bool longSubtitle: true
    property bool confirmOff: false
    signal offRequested()

    objectName: "analyticsConsentTile"
    icon: "insights"
    title: qsTr("analytics_consent_title")
    subtitle: qsTr(root.longSubtitle ? "analytics_consent_subtitle" : "analytics_consent_subtitle_short")
    onActivated: root.flip()

    function flip() {
        if (!root.controller) return
        const next = !root.controller.consent
        if (!next && root.confirmOff) root.offRequested()
        else root.controller.setAnalyticsConsent(next)
    }

    ThemeSwitch {
        objectName: "consentSwitch"
        checked: root.controller !== null && root.controller.consent
        onToggled: { checked = Qt.binding(() => root.controller !== null && root.controller.consent); root.flip() }
    }
}
