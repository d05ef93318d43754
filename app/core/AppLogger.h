#pragma once
// The program's one log: two levels, error and critical.
//
// Every text is redacted (redactSecrets) before it goes anywhere: IPTV credentials, tokens,
// e-mail and MAC addresses never reach the sink or standard error. An error line's redacted body
// is cut to 500 characters plus "..."; a critical line is not cut and also records a non-fatal
// error at the CrashReporter. Lines go to the process-wide CrashReporter and, so that a failed
// start is never silent, to standard error. Logging never throws. UI thread only.

#include <QString>
#include <QUrl>
#include <functional>

namespace brevlin {

class AppLogger {
public:
    // "[error] [@<tag>] <redacted text, cut>"
    void logError(const QString &text, const QString &tag = {}) const;
    void logErrorIf(const QString &text, const QString &tag, bool enabled = true) const;
    // "[critical] [@<tag>] <redacted text>" and a recorded error with the reason "critical".
    void logCritical(const QString &text, const QString &tag) const;

    // Test hook: receives every line written (after redaction). Pass {} to remove. Answers the
    // observer it replaces.
    static std::function<void(const QString &)> TEST_setLineObserver(std::function<void(const QString &)> observer);
    // Silences the copy to standard error (tests that log on purpose).
    static void setStderrEcho(bool enabled);
    static bool TEST_stderrEcho();
};

// The process-wide logger, for code that has no AppLogger of its own.
const AppLogger &appLogger();
inline void logError(const QString &text, const QString &tag = {}) { appLogger().logError(text, tag); }
inline void logCritical(const QString &text, const QString &tag) { appLogger().logCritical(text, tag); }

// Masks credentials, tokens, JWTs, e-mail and MAC addresses, in a fixed order of rules.
QString redactSecrets(const QString &text);

// The URL with its user information, credential query values and path segments equal to the
// username or password replaced by "***"; scheme, host, port and fragment are kept.
QUrl redactUrl(const QUrl &url);

}  // namespace brevlin
