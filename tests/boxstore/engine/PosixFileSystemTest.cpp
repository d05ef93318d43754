// The engine on the real disk: what it creates is owner-only, and no box, lock or compaction file
// is ever reached through a symbolic link.

#include "app/boxstore/engine/Tarn.h"
#include "tests/support/Coro.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace brevlin::tarn {
namespace {

using brevlin::test::runTask;

class PosixFileSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        m_umask = ::umask(022);  // the usual one, under which group and others could read
        registry.init(home());
    }
    void TearDown() override { ::umask(m_umask); }

    QString home() const { return dir.filePath(QStringLiteral("data/brevlin")); }  // made by the engine
    QString path(const QString &file) const { return home() + u'/' + file; }
    static mode_t modeOf(const QString &path) {
        struct stat st {};
        EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
        return st.st_mode & 07777;
    }
    static QByteArray bytesOf(const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    BoxRegistry registry;  // the real disk

private:
    mode_t m_umask = 0;
};

TEST_F(PosixFileSystemTest, FilesAndTheFoldersItMakesAreOwnerOnly) {
    auto box = runTask(registry.openBox("modes"));
    runTask(box->put("k", "first"));
    EXPECT_EQ(modeOf(dir.filePath("data")), 0700u);
    EXPECT_EQ(modeOf(home()), 0700u);
    EXPECT_EQ(modeOf(path("modes.tarn")), 0600u);
    EXPECT_EQ(modeOf(path("modes.lock")), 0600u);
    runTask(box->put("k", "second"));
    runTask(box->compact());  // the box file is now the compaction file
    ASSERT_EQ(box->deletedCount(), 0);
    EXPECT_EQ(modeOf(path("modes.tarn")), 0600u);
    runTask(box->close());
}

TEST_F(PosixFileSystemTest, NoFileIsReachedThroughALink) {
    const QByteArray precious = "precious, and not a box";
    struct Case {
        const char *link;
        std::function<void(BoxRegistry &)> use;
    };
    const std::vector<Case> cases = {
        {"x.tarn", [](BoxRegistry &r) { runTask(r.openBox("x")); }},
        {"x.lock", [](BoxRegistry &r) { runTask(r.openBox("x")); }},
        {"x.tarnc", [](BoxRegistry &r) { runTask(r.box("x")->compact()); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.link);
        const QString victim = dir.filePath(QStringLiteral("victim"));
        QFile::remove(victim);
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(precious);
        f.close();
        QDir(home()).removeRecursively();
        QDir().mkpath(home());
        if (QByteArray(c.link) == "x.tarnc") {  // appears while the box is open, before compacting
            auto box = runTask(registry.openBox("x"));
            runTask(box->put("a", 1));
            runTask(box->put("a", 2));  // something to compact
        }
        ASSERT_TRUE(QFile::link(victim, path(c.link)));
        try {
            c.use(registry);
            ADD_FAILURE() << "went through the link";
        } catch (const TarnError &e) {
            EXPECT_EQ(e.kind(), TarnErrorKind::io);
            EXPECT_TRUE(e.message().contains(QStringLiteral("symbolic link"))) << e.message().toStdString();
        }
        EXPECT_EQ(bytesOf(victim), precious);
        if (registry.isBoxOpen("x")) {
            auto box = registry.box("x");
            runTask(box->put("b", 3));  // the box itself is unharmed
            EXPECT_EQ(box->get("a"), TarnValue(2));
            runTask(box->close());
        }
    }
}

// A large box file is read on a worker while the caller's thread goes on; openings and a
// deletion of the name made meanwhile wait for it and meet the one box it registers.
TEST_F(PosixFileSystemTest, ALargeBoxOpensOnAWorkerAndMeetsConcurrentOpenings) {
    const auto key = BoxCipher::create(QByteArray(32, 7));
    BoxEntries entries;
    for (int i = 0; i < 6000; ++i) entries.emplace_back(QString::number(i), QString(300, QChar(u'a' + i % 26)));
    {
        auto box = runTask(registry.openBox("large", BoxValueType::dynamic, {.cipher = key}));
        runTask(box->putAll(entries));
        runTask(box->close());
    }
    ASSERT_GT(QFileInfo(path("large.tarn")).size(), 1 << 20);

    std::vector<QCoro::Task<std::shared_ptr<Box>>> openings;
    for (int i = 0; i < 3; ++i) openings.push_back(registry.openBox("large", BoxValueType::dynamic, {.cipher = BoxCipher::create(QByteArray(32, 7))}));
    const auto boxes = runTask(whenAll(std::move(openings)));
    EXPECT_EQ(boxes[0], boxes[1]);
    EXPECT_EQ(boxes[0], boxes[2]);
    EXPECT_EQ(boxes[0]->length(), 6000);
    EXPECT_EQ(boxes[0]->get("4321"), TarnValue(QString(300, QChar(u'a' + 4321 % 26))));

    runTask(boxes[0]->close());
    auto reopening = registry.openBox("large", BoxValueType::dynamic, {.cipher = key});
    auto deleting = registry.deleteBoxFromDisk("large");
    auto reopened = runTask(std::move(reopening));
    runTask(std::move(deleting));
    EXPECT_FALSE(reopened->isOpen()) << "the deletion waited for the opening and then closed that box";
    EXPECT_FALSE(QFile::exists(path("large.tarn")));
}

// A box of several megabytes is read into, and kept in, blocks of a huge page each, whose unused
// tails are given back: every value reads back whole, those at the blocks' edges included.
TEST_F(PosixFileSystemTest, ABoxOfManyHugePageBlocksReadsBackEveryValue) {
    auto valueOf = [](int i) { return QString(100 + i * 37 % 400, QChar(u'a' + i % 26)) + QString::number(i); };
    for (const bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted ? "encrypted" : "plain");
        const auto key = encrypted ? BoxCipher::create(QByteArray(32, 9)) : nullptr;
        BoxEntries entries;
        for (int i = 0; i < 25'000; ++i) entries.emplace_back(QString::number(i), valueOf(i));
        {
            auto box = runTask(registry.openBox("many", BoxValueType::dynamic, {.cipher = key}));
            runTask(box->putAll(entries));
            runTask(box->close());
        }
        ASSERT_GT(QFileInfo(path("many.tarn")).size(), 6 << 20);
        auto box = runTask(registry.openBox("many", BoxValueType::dynamic, {.cipher = key}));
        ASSERT_EQ(box->length(), 25'000);
        int wrong = 0;
        for (int i = 0; i < 25'000; ++i) wrong += box->get(QString::number(i)) != TarnValue(valueOf(i));
        EXPECT_EQ(wrong, 0);
        runTask(box->deleteFromDisk());
    }
}

// Whether this process maps the file now (its line in /proc/self/maps).
bool isMapped(const QString &file) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(QFile::encodeName(file));
}

// A large plain box's entries point into its file mapped, an encrypted one's into memory of their
// own; either way what a reader holds keeps its bytes whatever the box then does to its file:
// emptied and written again from its start, cut at a torn tail and written over, deleted.
TEST_F(PosixFileSystemTest, WhatAReaderHoldsOfAnOpenedBoxKeepsItsBytesWhateverTheFileUndergoes) {
    auto entriesOf = [](char fill) {
        BoxEntries entries;
        for (int i = 0; i < 400; ++i) entries.emplace_back(QString::number(1000 + i), QString(200, QChar(fill)) + QString::number(i));
        return entries;
    };
    struct Case {
        const char *name;
        bool tornTail;  // stray bytes after the last frame, cut by the opening
        std::function<void(Box &)> then;
    };
    const std::vector<Case> cases = {
        {"cleared and written again", false,
         [&](Box &box) {
             runTask(box.clear());
             runTask(box.putAll(entriesOf('y')));
         }},
        {"cut at its torn tail and written over", true, [&](Box &box) { runTask(box.putAll(entriesOf('y'))); }},
        {"deleted", false, [](Box &box) { runTask(box.deleteFromDisk()); }},
    };
    for (const bool encrypted : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(encrypted ? "encrypted, " : "plain, ") + c.name);
            const auto key = encrypted ? BoxCipher::create(QByteArray(32, 5)) : nullptr;
            {
                auto box = runTask(registry.openBox("held", BoxValueType::dynamic, {.cipher = key}));
                runTask(box->putAll(entriesOf('x')));
                runTask(box->close());
            }
            ASSERT_GT(QFileInfo(path("held.tarn")).size(), 64 << 10);  // large enough to be mapped
            if (c.tornTail) {
                QFile f(path("held.tarn"));
                ASSERT_TRUE(f.open(QIODevice::Append));
                f.write("\x07\x00\x00", 3);
            }
            auto box = runTask(registry.openBox("held", BoxValueType::dynamic, {.cipher = key}));
            const EntryViews views = box->entryViews();
            ASSERT_EQ(views.size(), 400u);
            // A cut tail had the image copied out before the cut.
            EXPECT_EQ(isMapped(path("held.tarn")), !encrypted && !c.tornTail);
            c.then(*box);
            const BoxEntries expected = entriesOf('x');
            int changed = 0;
            for (size_t i = 0; i < views.size(); ++i)
                changed += views.text(i) != expected[i].second.textUtf8().toStdString();
            EXPECT_EQ(changed, 0);
            if (box->isOpen()) runTask(box->deleteFromDisk());
        }
}

}  // namespace
}  // namespace brevlin::tarn
