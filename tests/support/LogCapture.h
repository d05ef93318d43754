#pragma once
// Collects the log lines written while it lives, with the copy to standard error off, for tests
// that log on purpose. It gives back the echo and the line observer it found, so that a test run
// with its log shown (BREVLIN_TEST_LOG) stays shown and a quiet one stays quiet after it. Captures
// nest: the inner one takes the lines until it ends.

#include "app/core/AppLogger.h"

#include <QStringList>
#include <algorithm>
#include <functional>

namespace brevlin::test {

class LogCapture {
public:
    LogCapture() : m_echo(AppLogger::TEST_stderrEcho()) {
        AppLogger::setStderrEcho(false);
        m_previous = AppLogger::TEST_setLineObserver([this](const QString &line) { lines << line; });
    }
    ~LogCapture() {
        AppLogger::TEST_setLineObserver(std::move(m_previous));
        AppLogger::setStderrEcho(m_echo);
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    // How many lines hold the text.
    int count(const QString &part) const {
        return int(std::count_if(lines.begin(), lines.end(), [&](const QString &l) { return l.contains(part); }));
    }

    QStringList lines;

private:
    bool m_echo;
    std::function<void(const QString &)> m_previous;
};

}  // namespace brevlin::test
