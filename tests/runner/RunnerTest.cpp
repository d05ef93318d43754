// Starts the built program the way a user does and checks how it ends.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <gtest/gtest.h>

#include "tests/support/Coro.h"
#include "tests/support/backend/FakeBackend.h"

namespace {

QString buildDir() { return qEnvironmentVariable("BREVLIN_BUILD_DIR"); }

QProcessEnvironment programEnvironment() {
    auto env = QProcessEnvironment::systemEnvironment();
    // On a display (xvfb-run) the real window system is used; without one, offscreen.
    env.insert("QT_QPA_PLATFORM", env.contains("DISPLAY") ? "xcb" : "offscreen");
    env.insert("LIBGL_ALWAYS_SOFTWARE", "1");
    env.insert("BREVLIN_CLOSE_AFTER_FIRST_FRAME", "1");
    return env;
}

}  // namespace

TEST(Runner, WindowAppearsAfterFirstFrameAndClosesWithZero) {
    QProcess p;
    p.setProcessEnvironment(programEnvironment());
    p.start(buildDir() + "/brevlin", {"--some-argument"});
    ASSERT_TRUE(p.waitForStarted(10000));
    ASSERT_TRUE(p.waitForFinished(60000)) << "the program did not close after its first frame";
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
    EXPECT_TRUE(err.contains("first frame drawn")) << err.toStdString();
}

TEST(Runner, MissingApplicationLibraryExitsOne) {
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::copy(buildDir() + "/brevlin", dir.filePath("brevlin")));
    ASSERT_TRUE(QFile::copy(buildDir() + "/libbrevlin_engine.so", dir.filePath("libbrevlin_engine.so")));
    QFile::setPermissions(dir.filePath("brevlin"), QFile::ExeOwner | QFile::ReadOwner | QFile::WriteOwner);
    QDir(dir.path()).mkpath("data/assets");
    QProcess p;
    p.setProcessEnvironment(programEnvironment());
    p.start(dir.filePath("brevlin"));
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains("Application library not found"));
}

TEST(Runner, SecondCopyIsRefusedWithAClearMessage) {
    QProcess first;
    auto env = programEnvironment();
    env.remove("BREVLIN_CLOSE_AFTER_FIRST_FRAME");
    first.setProcessEnvironment(env);
    first.start(buildDir() + "/brevlin");
    ASSERT_TRUE(first.waitForStarted(10000));
    // Give the first copy time to take its lock.
    QProcess second;
    second.setProcessEnvironment(programEnvironment());
    QString err;
    QThread::msleep(3000);
    for (int attempt = 0; attempt < 10 && first.state() == QProcess::Running; ++attempt) {
        if (attempt) QThread::msleep(1000);
        second.start(buildDir() + "/brevlin");
        ASSERT_TRUE(second.waitForFinished(60000));
        err = QString::fromUtf8(second.readAllStandardError());
        if (second.exitCode() == 1 && err.contains("already running")) break;
    }
    first.kill();
    first.waitForFinished(10000);
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_TRUE(err.contains("already running")) << err.toStdString();
}

// The program asks the configured backend for its runtime configuration and probes its health
// address; the fake has to keep answering while the program runs, so the test spins its event
// loop instead of blocking on the process.
TEST(Runner, TheProgramTalksToTheConfiguredBackend) {
    brevlin::test::FakeBackend fake;
    QProcess p;
    auto env = programEnvironment();
    env.remove("BREVLIN_CLOSE_AFTER_FIRST_FRAME");
    env.insert("BREVLIN_BACKEND_URL", fake.url().toString());
    env.insert("BREVLIN_BACKEND_ANON_KEY", fake.anonKey());
    p.setProcessEnvironment(env);
    p.start(buildDir() + "/brevlin");
    ASSERT_TRUE(p.waitForStarted(10000));
    const auto seen = [&fake](const QByteArray &method, const QString &path) {
        for (const auto &r : fake.requests())
            if (r.method == method && r.path() == path) return true;
        return false;
    };
    const bool asked = brevlin::test::spinUntil(
        [&] {
            return p.state() != QProcess::Running ||
                   (seen("POST", "/rest/v1/rpc/get_app_runtime_config") && seen("HEAD", "/auth/v1/health"));
        },
        std::chrono::seconds(60));
    const bool stillRunning = p.state() == QProcess::Running;
    p.kill();
    p.waitForFinished(10000);
    EXPECT_TRUE(asked && stillRunning) << QString::fromUtf8(p.readAllStandardError()).toStdString();
    EXPECT_TRUE(seen("POST", "/rest/v1/rpc/get_app_runtime_config"));
    EXPECT_TRUE(seen("HEAD", "/auth/v1/health"));
}

// A backend that accepts connections and never answers does not keep the first screen away.
TEST(Runner, ABackendThatNeverAnswersDoesNotHoldTheFirstScreen) {
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    std::vector<QTcpSocket *> held;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        while (auto *s = silent.nextPendingConnection()) held.push_back(s);
    });
    QProcess p;
    auto env = programEnvironment();
    env.insert("BREVLIN_BACKEND_URL", QString("http://127.0.0.1:%1").arg(silent.serverPort()));
    env.insert("BREVLIN_BACKEND_ANON_KEY", "anon-key-silent");
    p.setProcessEnvironment(env);
    p.start(buildDir() + "/brevlin");
    ASSERT_TRUE(p.waitForStarted(10000));
    brevlin::test::spinUntil([&] { return p.state() != QProcess::Running; }, std::chrono::seconds(60));
    if (p.state() == QProcess::Running) p.kill();
    p.waitForFinished(10000);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
    EXPECT_TRUE(err.contains("first frame drawn")) << err.toStdString();
}
