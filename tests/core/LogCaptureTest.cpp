// The tests' log capture gives back what it found: the copy to standard error as it was (shown
// when a run asks for the log, quiet otherwise) and the observer before it.
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

namespace brevlin {
namespace {

TEST(LogCapture, GivesBackTheEchoAndObserverItFound) {
    const bool found = AppLogger::TEST_stderrEcho();
    for (const bool echo : {true, false}) {
        SCOPED_TRACE(echo ? "echo found on" : "echo found off");
        AppLogger::setStderrEcho(echo);
        QStringList outer;
        AppLogger::TEST_setLineObserver([&](const QString &l) { outer << l; });
        {
            test::LogCapture capture;
            EXPECT_FALSE(AppLogger::TEST_stderrEcho()) << "a capture is quiet";
            AppLogger().logError(QStringLiteral("first"));
            {
                test::LogCapture inner;
                AppLogger().logError(QStringLiteral("second"));
                EXPECT_EQ(inner.lines, QStringList{QStringLiteral("[error] second")});
            }
            EXPECT_FALSE(AppLogger::TEST_stderrEcho()) << "the inner capture gives back the outer one's quiet";
            AppLogger().logError(QStringLiteral("third"));
            EXPECT_EQ(capture.lines, (QStringList{QStringLiteral("[error] first"), QStringLiteral("[error] third")}));
            EXPECT_EQ(capture.count(QStringLiteral("ir")), 2);
        }
        EXPECT_EQ(AppLogger::TEST_stderrEcho(), echo);
        AppLogger().logError(QStringLiteral("after"));
        EXPECT_EQ(outer, QStringList{QStringLiteral("[error] after")});
    }
    AppLogger::TEST_setLineObserver({});
    AppLogger::setStderrEcho(found);
}

}  // namespace
}  // namespace brevlin
