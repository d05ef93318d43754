#pragma once
// The sink of every log line, recorded error and crash key.
//
// The process holds one sink in a slot: NoopCrashReporter from start until start-up installs the
// reporter that initCrashReportingAndConsent returns; after that the slot never changes. This
// build has no crash-report back end, so the installed reporter is the no-op one as well. All
// calls are made on the UI thread and never throw.

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace brevlin {

class CrashReporter {
public:
    virtual ~CrashReporter() = default;
    virtual void log(const QString &line) = 0;
    virtual void recordError(const QString &error, const QString &stackTrace, const QString &reason) = 0;
    virtual QCoro::Task<void> setCustomKey(QString key, QString value) = 0;
};

class NoopCrashReporter : public CrashReporter {
public:
    void log(const QString &) override {}
    void recordError(const QString &, const QString &, const QString &) override {}
    QCoro::Task<void> setCustomKey(QString, QString) override { co_return; }
};

// The process-wide slot.
std::shared_ptr<CrashReporter> crashReporter();
void installCrashReporter(std::shared_ptr<CrashReporter> reporter);

// True once a crash-report back end has been configured; this build has none.
QCoro::Task<bool> crashBackendReady();

// Returns the reporter for the back end, or NoopCrashReporter when there is none (no handler is
// installed then).
std::shared_ptr<CrashReporter> installErrorHandlers(const QString &anonymousId);

// Start-up's crash-reporting set-up: reads the back end's readiness, the analytics consent and
// the anonymous id side by side, installs the reporter into the slot and returns it. A failing
// read of the anonymous id fails the set-up (the error propagates).
QCoro::Task<std::shared_ptr<CrashReporter>> initCrashReportingAndConsent(
    std::function<QCoro::Task<bool>()> readAnalyticsConsent, std::function<QCoro::Task<QString>()> anonymousId);

// Awaits a call to the back end and swallows any failure.
QCoro::Task<void> guardBackendCall(std::function<QCoro::Task<void>()> call);

}  // namespace brevlin
