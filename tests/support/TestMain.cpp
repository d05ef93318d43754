// The main of every test binary: GoogleTest inside a QGuiApplication (offscreen by default),
// so coroutines, timers, sockets and QML can run.
#include "app/core/AppLogger.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    brevlin::AppLogger::setStderrEcho(qEnvironmentVariableIsSet("BREVLIN_TEST_LOG"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
