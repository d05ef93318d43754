// Starts the built program the way a user does and checks how it ends.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/Coro.h"
#include "tests/support/backend/FakeBackend.h"

namespace {

QString buildDir() { return qEnvironmentVariable("BREVLIN_BUILD_DIR"); }

// A home of the test's own for the program: its preferences, boxes, instance lock and caches
// live there, never in the user's, and none of the program's settings come from the caller's
// environment (backend, site, test hooks), so a developer's own settings or a copy of the program
// already running change nothing.
class ProgramHome {
public:
    QProcessEnvironment environment() const {
        auto env = QProcessEnvironment::systemEnvironment();
        for (const QString &key : env.keys())
            if (key.startsWith(QLatin1String("BREVLIN_"))) env.remove(key);
        env.insert("HOME", m_dir.path());
        for (const char *folder : {"CONFIG", "DATA", "CACHE", "STATE"})
            env.insert(QStringLiteral("XDG_%1_HOME").arg(QLatin1String(folder)),
                       m_dir.filePath(QString::fromLatin1(folder).toLower()));
        // On a display (xvfb-run) the real window system is used; without one, offscreen.
        env.insert("QT_QPA_PLATFORM", env.contains("DISPLAY") ? "xcb" : "offscreen");
        env.insert("LIBGL_ALWAYS_SOFTWARE", "1");
        env.insert("BREVLIN_CLOSE_AFTER_FIRST_FRAME", "1");
        return env;
    }
    // The one-copy lock of the program started in this home: the program's data folder under
    // XDG_DATA_HOME, named by the program's identity.
    QString lockFile() const {
        QDirIterator it(m_dir.filePath("data"), {"brevlin-instance.lock"}, QDir::Files, QDirIterator::Subdirectories);
        return it.hasNext() ? it.next() : QString();
    }

private:
    QTemporaryDir m_dir;
};

// Whether the process holds an flock on the file (the kernel's table of locks, read without
// taking one, which could refuse the process its own lock).
bool holdsFlock(qint64 pid, const QString &file) {
    struct stat st {};
    if (file.isEmpty() || ::stat(QFile::encodeName(file).constData(), &st) != 0) return false;
    QFile locks("/proc/locks");
    if (!locks.open(QIODevice::ReadOnly)) return false;
    // "1: FLOCK  ADVISORY  WRITE 4242 08:01:131 0 EOF": pid, then major:minor:inode in hex.
    const QString inode = QStringLiteral(":%1 ").arg(qulonglong(st.st_ino));
    for (const QByteArray &line : locks.readAll().split('\n')) {
        const QStringList f = QString::fromLatin1(line).simplified().split(' ');
        if (f.size() > 5 && f[1] == "FLOCK" && f[4].toLongLong() == pid && (f[5] + ' ').endsWith(inode)) return true;
    }
    return false;
}

}  // namespace

TEST(Runner, WindowAppearsAfterFirstFrameAndClosesWithZero) {
    ProgramHome home;
    QProcess p;
    p.setProcessEnvironment(home.environment());
    p.start(buildDir() + "/brevlin", {"--some-argument"});
    ASSERT_TRUE(p.waitForStarted(10000));
    ASSERT_TRUE(p.waitForFinished(60000)) << "the program did not close after its first frame";
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
    EXPECT_TRUE(err.contains("first frame drawn")) << err.toStdString();
    // Without settings of its own the program runs without the cloud and says why.
    EXPECT_TRUE(err.contains("The backend is not configured")) << err.toStdString();
}

TEST(Runner, MissingApplicationLibraryExitsOne) {
    ProgramHome home;
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::copy(buildDir() + "/brevlin", dir.filePath("brevlin")));
    ASSERT_TRUE(QFile::copy(buildDir() + "/libbrevlin_engine.so", dir.filePath("libbrevlin_engine.so")));
    QFile::setPermissions(dir.filePath("brevlin"), QFile::ExeOwner | QFile::ReadOwner | QFile::WriteOwner);
    QDir(dir.path()).mkpath("data/assets");
    QProcess p;
    p.setProcessEnvironment(home.environment());
    p.start(dir.filePath("brevlin"));
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains("Application library not found"));
}

TEST(Runner, SecondCopyIsRefusedWithAClearMessage) {
    ProgramHome home;
    QProcess first;
    auto env = home.environment();
    env.remove("BREVLIN_CLOSE_AFTER_FIRST_FRAME");
    first.setProcessEnvironment(env);
    first.start(buildDir() + "/brevlin");
    ASSERT_TRUE(first.waitForStarted(10000));
    // The second copy starts once the first holds its lock.
    const bool locked = brevlin::test::spinUntil(
        [&] { return first.state() != QProcess::Running || holdsFlock(first.processId(), home.lockFile()); },
        std::chrono::seconds(60));
    const bool firstRuns = first.state() == QProcess::Running;
    QProcess second;
    second.setProcessEnvironment(home.environment());
    if (firstRuns) {
        second.start(buildDir() + "/brevlin");
        EXPECT_TRUE(second.waitForFinished(60000));
    }
    first.kill();
    first.waitForFinished(10000);
    ASSERT_TRUE(locked && firstRuns) << "the first copy never held its lock: "
                                     << QString::fromUtf8(first.readAllStandardError()).toStdString();
    const QString err = QString::fromUtf8(second.readAllStandardError());
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_TRUE(err.contains("already running")) << err.toStdString();
}

// The program asks the configured backend for its runtime configuration and probes its health
// address; the fake has to keep answering while the program runs, so the test spins its event
// loop instead of blocking on the process.
TEST(Runner, TheProgramTalksToTheConfiguredBackend) {
    brevlin::test::FakeBackend fake;
    ProgramHome home;
    QProcess p;
    auto env = home.environment();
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
    ProgramHome home;
    QProcess p;
    auto env = home.environment();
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
