// The main of every test binary: GoogleTest inside a QGuiApplication (offscreen by default),
// so coroutines, timers, sockets and QML can run.
#include "app/core/AppLogger.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <gtest/gtest.h>

int main(int argc, char **argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    brevlin::AppLogger::setStderrEcho(qEnvironmentVariableIsSet("BREVLIN_TEST_LOG"));
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Connections the last test left closing finish, and what it handed to deleteLater goes,
    // before LeakSanitizer looks at what is left.
    QEventLoop settle;
    QTimer::singleShot(50, &settle, &QEventLoop::quit);
    settle.exec();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}
