// Starts the built program the way a user does and checks how it ends.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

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
