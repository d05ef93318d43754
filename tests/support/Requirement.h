#pragma once
// What a test needs from the machine (a display, a tool, a service). On a developer's machine a
// missing one skips the test; under CI, where scripts/setup and scripts/test provide all of them,
// a missing one is the machine's fault and fails the test, so that a run never passes on cases
// it did not run.

#include <QByteArray>
#include <QtGlobal>
#include <gtest/gtest.h>

namespace brevlin::test {

// CI set to anything but "", "0" or "false", as CI services and .ci/run set it.
inline bool underCi() {
    const QByteArray ci = qgetenv("CI").trimmed().toLower();
    return !ci.isEmpty() && ci != "0" && ci != "false";
}

}  // namespace brevlin::test

// Returns from the test (or SetUp) unless the condition holds: skipped, or failed under CI.
#define BREVLIN_REQUIRE(condition, why)                                                      \
    do {                                                                                     \
        if (!(condition)) {                                                                  \
            if (::brevlin::test::underCi()) GTEST_FAIL() << (why) << " (required under CI)"; \
            GTEST_SKIP() << (why);                                                           \
        }                                                                                    \
    } while (false)
