// Crashes at arbitrary points: a file system that stops at a random byte (many seeds, in this
// process), and a child process killed with SIGKILL while it writes. After each, the box must
// open and hold every acknowledged write, with at most a prefix of the one under way. Also the
// lock between two processes.

#include "tests/boxstore/engine/BoxFixture.h"
#include "tests/support/boxstore/CrashWorkload.h"
#include "tests/support/boxstore/FaultyFileSystem.h"

#include <QProcess>
#include <QTemporaryDir>
#include <csignal>

namespace brevlin::tarn {
namespace {

using test::crashOp;
using test::survivesCrash;

class CrashTest : public test::BoxFixture {
protected:
    // Opens the crashed box (recovery on, its notice swallowed) and checks what it holds.
    static std::shared_ptr<Box> openAndCheck(BoxRegistry &registry, uint64_t seed, int acked) {
        testing::internal::CaptureStdout();
        std::shared_ptr<Box> box;
        try {
            box = run(registry.openBox("crash"));
        } catch (const TarnError &e) {
            // A first write torn before it was acknowledged leaves no frame that verifies: the file
            // is refused, as the storage service expects, which keeps it aside and starts afresh.
            if (e.kind() == TarnErrorKind::unreadable && acked == 0) {
                registry.keepBoxFileAside("crash", "torn");
                box = run(registry.openBox("crash"));
            } else {
                ADD_FAILURE() << "seed " << seed << ": " << e.what();
            }
        }
        testing::internal::GetCapturedStdout();
        QString why;
        if (box) {
            EXPECT_TRUE(survivesCrash(seed, acked, test::contentsOf(*box), &why))
                << "seed " << seed << " acked " << acked << ": " << why.toStdString();
        }
        return box;
    }
};

TEST_F(CrashTest, StopAtARandomByteOverManySeeds) {
    for (uint64_t seed = 1; seed <= 300; ++seed) {
        auto memory = std::make_shared<MemoryFileSystem>();
        auto faulty = std::make_shared<test::FaultyFileSystem>(memory);
        faulty->crashAfterBytes = int64_t(test::splitMix(seed) % 60'000);
        int acked = 0;
        {
            BoxRegistry crashing(faulty);
            crashing.init(kHome);
            auto box = run(crashing.openBox("crash"));
            try {
                for (; acked < 400; ++acked) run(test::runCrashOp(*box, crashOp(seed, acked)));
            } catch (const TarnError &) {
            }
        }  // the process is gone: locks released, nothing closed
        BoxRegistry after(memory);
        after.init(kHome);
        auto box = openAndCheck(after, seed, acked);
        ASSERT_TRUE(box && !HasFailure());
        // The recovered box takes writes and reopens cleanly without recovery.
        run(box->put("k0", "after"));
        run(box->close());
        BoxRegistry again(memory);
        again.init(kHome);
        ASSERT_NO_THROW(run(again.openBox("crash", BoxValueType::dynamic, {.crashRecovery = false}))) << "seed " << seed;
    }
}

class ChildProcess {
public:
    explicit ChildProcess(QStringList args) {
        m_process.setProgram(QStringLiteral(TARN_CRASH_CHILD));
        m_process.setArguments(args);
        m_process.start();
        m_process.waitForStarted();
    }
    ~ChildProcess() {
        if (m_process.state() != QProcess::NotRunning) kill();
    }
    void kill() {
        ::kill(pid_t(m_process.processId()), SIGKILL);
        m_process.waitForFinished(5000);
        m_output += m_process.readAllStandardOutput();
    }
    // Waits until the child has printed `lines` lines (or ended); gives all it printed.
    QList<QByteArray> waitForLines(int lines, int timeoutMs = 10000) {
        QElapsedTimer t;
        t.start();
        for (;;) {
            m_output += m_process.readAllStandardOutput();
            if (m_output.count('\n') >= lines || t.elapsed() > timeoutMs) break;
            if (!m_process.waitForReadyRead(50) && m_process.state() == QProcess::NotRunning) {
                m_output += m_process.readAllStandardOutput();
                break;
            }
        }
        return lines_();
    }
    QList<QByteArray> lines_() const { return m_output.split('\n'); }
    QProcess &process() { return m_process; }

private:
    QProcess m_process;
    QByteArray m_output;
};

TEST_F(CrashTest, ChildKilledWhileWriting) {
    for (uint64_t seed = 1; seed <= 12; ++seed) {
        QTemporaryDir dir;
        const int target = 1 + int(test::splitMix(seed) % 400);
        int acked = 0;
        {
            ChildProcess child({"write", dir.path(), "crash", QString::number(seed)});
            child.waitForLines(target);
            child.kill();
            for (const QByteArray &line : child.lines_())
                if (line.startsWith("ack ")) acked = line.mid(4).toInt() + 1;
        }
        ASSERT_GT(acked, 0) << "seed " << seed;
        BoxRegistry after;
        after.init(dir.path());
        auto box = openAndCheck(after, seed, acked);
        ASSERT_TRUE(box);
        run(box->close());
    }
}

TEST_F(CrashTest, SecondProcessCannotOpenAnOpenBoxAndTouchesNothing) {
    QTemporaryDir dir;
    BoxRegistry mine;
    mine.init(dir.path());
    auto box = run(mine.openBox("shared"));
    run(box->putAll({{"a", 1}, {"b", "two"}}));
    QFile stray(dir.filePath("shared.tarnc"));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.write("compaction under way");
    stray.close();
    auto snapshot = [&] {
        QStringList s;
        for (const char *ext : {".tarn", ".tarnc", ".lock"}) {
            QFile f(dir.filePath(QStringLiteral("shared") + ext));
            s << (f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll().toHex()) : QStringLiteral("missing"));
        }
        return s;
    };
    const QStringList before = snapshot();
    {
        ChildProcess probe({"probe", dir.path(), "Shared"});
        probe.process().waitForFinished(10000);
        EXPECT_EQ(probe.waitForLines(1).value(0), "locked");
    }
    EXPECT_EQ(snapshot(), before);
    run(box->put("c", 3));
    EXPECT_EQ(box->length(), 3);

    // Once this process closes the box, the other one may open it.
    run(box->close());
    ChildProcess second({"probe", dir.path(), "shared"});
    second.process().waitForFinished(10000);
    EXPECT_EQ(second.waitForLines(1).value(0), "opened");
}

TEST_F(CrashTest, LockOfAKilledProcessIsFreeAgain) {
    QTemporaryDir dir;
    ChildProcess holder({"hold", dir.path(), "held"});
    ASSERT_EQ(holder.waitForLines(1).value(0), "open");
    BoxRegistry mine;
    mine.init(dir.path());
    EXPECT_EQ(errorOf([&] { run(mine.openBox("held")); }).kind(), TarnErrorKind::locked);
    EXPECT_EQ(errorOf([&] { run(mine.deleteBoxFromDisk("held")); }).kind(), TarnErrorKind::locked);
    EXPECT_TRUE(QFile::exists(dir.filePath("held.tarn")));
    holder.kill();  // its lock file stays behind; the lock itself went with the process
    EXPECT_TRUE(QFile::exists(dir.filePath("held.lock")));
    auto box = run(mine.openBox("held"));
    run(box->put(1, 1));
    EXPECT_EQ(box->get(1), TarnValue(1));
}

}  // namespace
}  // namespace brevlin::tarn
