#include "app/core/CrashReporter.h"


namespace brevlin {

namespace {
std::shared_ptr<CrashReporter> &reporterSlot() {
    static std::shared_ptr<CrashReporter> s = std::make_shared<NoopCrashReporter>();
    return s;
}
bool g_backendReady = false;
}  // namespace

std::shared_ptr<CrashReporter> crashReporter() { return reporterSlot(); }

void installCrashReporter(std::shared_ptr<CrashReporter> reporter) {
    reporterSlot() = reporter ? std::move(reporter) : std::make_shared<NoopCrashReporter>();
}

QCoro::Task<bool> crashBackendReady() {
    // No back end exists for this platform: asking for its built-in options fails, which reads
    // as "not ready". The flag stays false for the process.
    co_return g_backendReady;
}

std::shared_ptr<CrashReporter> installErrorHandlers(const QString &) {
    if (!g_backendReady) return std::make_shared<NoopCrashReporter>();
    return std::make_shared<NoopCrashReporter>();
}

QCoro::Task<std::shared_ptr<CrashReporter>> initCrashReportingAndConsent(
    std::function<QCoro::Task<bool>()> readAnalyticsConsent, std::function<QCoro::Task<QString>()> anonymousId) {
    auto ready = crashBackendReady();
    auto consent = readAnalyticsConsent();
    auto id = anonymousId();
    co_await ready;
    co_await consent;
    const QString anonId = co_await id;
    auto reporter = installErrorHandlers(anonId);
    installCrashReporter(reporter);
    co_return reporter;
}

QCoro::Task<void> guardBackendCall(std::function<QCoro::Task<void>()> call) {
    try {
        co_await call();
    } catch (...) {
    }
}

}  // namespace brevlin
