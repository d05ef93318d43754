#pragma once
// The state holder of the settings switch for analytics consent (one per settings screen).
// Starts on until the stored consent is loaded; every change is stored and applied together
// with the remote flag "analytics_enabled".

#include "app/core/CrashReporter.h"
#include "app/frame/analytics/AnalyticsService.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace brevlin {

class AnalyticsConsentController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("From the service registry")
    Q_PROPERTY(bool consent READ consent NOTIFY consentChanged)
public:
    AnalyticsConsentController(std::shared_ptr<AnalyticsIdStore> ids, std::shared_ptr<AnalyticsService> analytics,
                               std::shared_ptr<CrashReporter> crashReporter);

    bool consent() const { return m_consent; }
    Q_INVOKABLE void loadAnalyticsConsent() { doLoad(); }
    Q_INVOKABLE void setAnalyticsConsent(bool consent) { doSet(consent); }
    void close() { m_closed = true; }

signals:
    void consentChanged();

private:
    QCoro::Task<void> doLoad();
    QCoro::Task<void> doSet(bool consent);
    void safeEmit(bool consent);

    std::shared_ptr<AnalyticsIdStore> m_ids;
    std::shared_ptr<AnalyticsService> m_analytics;
    std::shared_ptr<CrashReporter> m_crashReporter;
    bool m_consent = true;
    bool m_closed = false;
};

}  // namespace brevlin
