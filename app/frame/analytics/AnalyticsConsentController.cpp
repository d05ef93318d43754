/*
 * Keeps a consent switch in step with the stored choice and the analytics service. Loading reads
 * the store, updates the switch and then applies the effective flag; setting moves the switch
 * first, then saves and applies. Both publish through safeEmit, which drops repeats and anything
 * after close().
 */
#include "app/frame/analytics/AnalyticsConsentController.h"

#include <QPointer>

namespace brevlin {

AnalyticsConsentController::AnalyticsConsentController(std::shared_ptr<AnalyticsIdStore> ids,
                                                       std::shared_ptr<AnalyticsService> analytics,
                                                       std::shared_ptr<CrashReporter> crashReporter)
    : m_ids(std::move(ids)), m_analytics(std::move(analytics)), m_crashReporter(std::move(crashReporter)) {}

void AnalyticsConsentController::safeEmit(bool consent) {
    if (m_closed || m_consent == consent) return;
    m_consent = consent;
    emit consentChanged();
}

QCoro::Task<void> AnalyticsConsentController::doLoad() {
    // The object may be gone after the wait, so only the copied pointers are used then; the
    // service still gets the flag.
    QPointer self(this);
    auto ids = m_ids;
    auto analytics = m_analytics;
    const bool consent = co_await ids->readConsent();
    if (self) self->safeEmit(consent);
    co_await analytics->setCollectionEnabled(analyticsCollectionAllowed(consent));
}

QCoro::Task<void> AnalyticsConsentController::doSet(bool consent) {
    safeEmit(consent);
    auto ids = m_ids;
    auto analytics = m_analytics;
    co_await ids->saveConsent(consent);
    co_await analytics->setCollectionEnabled(analyticsCollectionAllowed(consent));
    // The crash reporter's consent hook: this build has no crash-report back end to tell.
}

}  // namespace brevlin
