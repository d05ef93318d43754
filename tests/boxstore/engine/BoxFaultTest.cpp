// Failures of the disk under a box: failed and short writes, failed compactions with writes
// queued behind them, writes around clear(), what compaction makes durable, and locks.

#include "tests/boxstore/engine/BoxFixture.h"
#include "tests/boxstore/engine/TarnTestUtil.h"
#include "tests/support/boxstore/FaultyFileSystem.h"

namespace brevlin::tarn {
namespace {

class BoxFaultTest : public test::BoxFixture {
protected:
    BoxFaultTest() {
        files = faulty;
        registry = makeRegistry();
    }
    std::shared_ptr<test::FaultyFileSystem> faulty = std::make_shared<test::FaultyFileSystem>(disk);

    // Reopens the box from its file in a fresh registry and gives its entries.
    QStringList reopened(std::shared_ptr<Box> &box, OpenBoxOptions options = {}) {
        const QString name = box->name();
        box.reset();
        restart();
        box = open(name, std::move(options));
        return entries(*box);
    }
    // 20 live keys and 5 obsolete frames: something for a compaction to do.
    static std::shared_ptr<Box> withObsoleteFrames(std::shared_ptr<Box> box) {
        BoxEntries all;
        for (int i = 0; i < 20; ++i) all.emplace_back(i, i);
        run(box->putAll(all));
        for (int i = 0; i < 5; ++i) run(box->put(i, 100 + i));
        return box;
    }
};

// A batch of megabytes is written by a worker; its failure is undone the same way.
TEST_F(BoxFaultTest, FailedWriteIsUndoneAndTheFileStaysWhole) {
    for (const qsizetype textSize : {1, 2 << 20}) {
        SCOPED_TRACE(textSize);
        const QString name = QStringLiteral("w%1").arg(textSize);
        auto box = open(name);
        run(box->put("a", 1));
        const QByteArray before = fileOf(name + ".tarn");
        faulty->failWriteCall = faulty->writeCalls() + 1;
        const auto error = errorOf([&] { run(box->putAll({{"a", 2}, {"b", QString(textSize, u'x')}})); });
        EXPECT_EQ(error.kind(), TarnErrorKind::io);
        EXPECT_EQ(entries(*box), QStringList({"a=1"}));
        EXPECT_EQ(fileOf(name + ".tarn"), before);
        run(box->put("c", 4));
        EXPECT_EQ(reopened(box), QStringList({"a=1", "c=4"}));
    }
}

TEST_F(BoxFaultTest, ShortWriteIsCutBackSoTheBoxOpensEvenWithoutRecovery) {
    auto box = open("s");
    run(box->put("a", "kept"));
    const QByteArray before = fileOf("s.tarn");
    faulty->shortWriteCall = faulty->writeCalls() + 1;
    EXPECT_THROW(run(box->put("b", QString(100, u'x'))), TarnError);
    EXPECT_EQ(fileOf("s.tarn"), before);
    EXPECT_EQ(reopened(box, {.crashRecovery = false}), QStringList({"a=kept"}));
}

TEST_F(BoxFaultTest, WhenTheCutBackFailsTooLaterWritesFail) {
    auto box = open("sticky");
    run(box->put("a", 1));
    faulty->shortWriteCall = faulty->writeCalls() + 1;
    faulty->failTruncateCall = 1;
    EXPECT_THROW(run(box->put("b", 2)), TarnError);
    const auto later = errorOf([&] { run(box->put("c", 3)); });
    EXPECT_EQ(later.kind(), TarnErrorKind::io);
    EXPECT_EQ(entries(*box), QStringList({"a=1"}));
    EXPECT_EQ(reopened(box), QStringList({"a=1"}));  // the torn tail is cut at the next opening
}


struct CompactionFault {
    const char *name;
    std::function<void(test::FaultyFileSystem &)> arm;
};

class FailedCompaction : public BoxFaultTest, public ::testing::WithParamInterface<CompactionFault> {};

TEST_P(FailedCompaction, WritesQueuedBehindItLandInTheOldFileAtTheRightOffset) {
    auto box = withObsoleteFrames(open("fc"));
    const QByteArray before = fileOf("fc.tarn");
    GetParam().arm(*faulty);
    auto compaction = box->compact();  // waits in the event loop before it copies
    auto queued = box->putAll({{"late", "write"}, {3, 333}});
    EXPECT_EQ(box->get("late"), TarnValue("write"));
    EXPECT_THROW(run(std::move(compaction)), TarnError);
    run(std::move(queued));
    EXPECT_EQ(fileOf("fc.tarn").left(before.size()), before);
    run(box->put("after", 1));
    const QStringList memory = entries(*box);
    EXPECT_EQ(reopened(box, {.crashRecovery = false}), memory);
    EXPECT_FALSE(exists("fc.tarnc"));  // a leftover goes at the next opening
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FailedCompaction,
    ::testing::Values(
        CompactionFault{"CopyFails", [](test::FaultyFileSystem &f) { f.failWriteCall = f.writeCalls() + 1; }},
        CompactionFault{"CopyIsShort", [](test::FaultyFileSystem &f) { f.shortWriteCall = f.writeCalls() + 1; }},
        CompactionFault{"SyncFails", [](test::FaultyFileSystem &f) { f.failSyncCall = f.syncCalls() + 1; }},
        CompactionFault{"RenameFails", [](test::FaultyFileSystem &f) { f.failRenameCall = 1; }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(BoxFaultTest, WritesQueuedBehindASuccessfulCompactionAppendToTheNewFile) {
    auto box = withObsoleteFrames(open("ok"));
    auto compaction = box->compact();
    auto queued = box->put("late", "write");
    auto replaced = box->put(7, 777);
    run(std::move(compaction));
    run(std::move(queued));
    run(std::move(replaced));
    const QStringList memory = entries(*box);
    EXPECT_EQ(memory.size(), 21);
    EXPECT_EQ(reopened(box, {.crashRecovery = false}), memory);
}

TEST_F(BoxFaultTest, PutsAroundClearStayInMemoryAndFileAlike) {
    auto box = withObsoleteFrames(open("clr"));
    auto compaction = box->compact();  // holds the queue so the clear below waits its turn
    auto before = box->put("before", 1);
    auto cleared = box->clear();
    auto after = box->put("after", 2);
    EXPECT_EQ(entries(*box), QStringList({"after=2"}));
    run(std::move(compaction));
    run(std::move(before));
    EXPECT_EQ(run(std::move(cleared)), 21);
    run(std::move(after));
    EXPECT_EQ(entries(*box), QStringList({"after=2"}));
    EXPECT_EQ(reopened(box), QStringList({"after=2"}));
}

TEST_F(BoxFaultTest, AFailedWriteQueuedBeforeClearDoesNotBringEntriesBack) {
    auto box = open("undo");
    run(box->put("old", 1));
    run(box->put("gone", 1));
    for (int i = 0; i < 70; ++i) run(box->put("old", i));  // compaction has run; build more garbage
    for (int i = 0; i < 3; ++i) run(box->put("gone", i));
    auto compaction = box->compact();  // holds the queue
    faulty->failWriteContaining = "replacement";
    auto failing = box->put("old", "replacement");
    auto cleared = box->clear();
    run(std::move(compaction));
    EXPECT_THROW(run(std::move(failing)), TarnError);
    run(std::move(cleared));
    EXPECT_EQ(box->length(), 0);
    EXPECT_EQ(reopened(box), QStringList());
}

TEST_F(BoxFaultTest, CompactedFileIsDurableBeforeAndAfterItsRename) {
    auto box = withObsoleteFrames(open("dur"));
    const QStringList memory = entries(*box);
    run(box->compact());
    box.reset();
    registry.reset();
    faulty->dropUnsyncedData();  // power cut right after the compaction
    restart();
    box = open("dur", {.crashRecovery = false});
    EXPECT_EQ(entries(*box), memory);
}

TEST_F(BoxFaultTest, SecondHolderIsRefusedAndTouchesNoFile) {
    auto box = open("shared");
    run(box->put("a", 1));
    disk->setContents(path("shared.tarnc"), "compaction in progress");
    const auto snapshot = [&] {
        QStringList s;
        for (const char *ext : {".tarn", ".tarnc", ".lock"}) s << QString::fromLatin1(fileOf(QStringLiteral("shared") + ext).toHex());
        return s;
    };
    const QStringList before = snapshot();
    BoxRegistry other(files);  // another process over the same folder
    other.init(kHome);
    const auto error = errorOf([&] { run(other.openBox("shared")); });
    EXPECT_EQ(error.kind(), TarnErrorKind::locked);
    EXPECT_EQ(errorOf([&] { run(other.deleteBoxFromDisk("shared")); }).kind(), TarnErrorKind::locked);
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(exists("shared.lock"));
    // The first box keeps its lock: a third try is refused as well, and the box still writes.
    EXPECT_THROW(run(other.openBox("shared")), TarnError);
    run(box->put("b", 2));
    EXPECT_EQ(entries(*box), QStringList({"a=1", "b=2"}));
}

TEST_F(BoxFaultTest, ReopeningWhileACloseIsQueuedWaitsForIt) {
    auto box = withObsoleteFrames(open("re"));
    auto compaction = box->compact();
    auto closing = box->close();  // queued behind the compaction
    auto reopening = registry->openBox("re");
    run(std::move(compaction));
    run(std::move(closing));
    auto again = run(std::move(reopening));
    EXPECT_NE(again, box);
    EXPECT_EQ(again->length(), 20);
    // The new box holds the lock file the old close could have deleted.
    EXPECT_TRUE(exists("re.lock"));
    BoxRegistry other(files);
    other.init(kHome);
    EXPECT_EQ(errorOf([&] { run(other.openBox("re")); }).kind(), TarnErrorKind::locked);
}

TEST_F(BoxFaultTest, FailedOpenReleasesOnlyWhatItTook) {
    disk->setContents(path("f.tarn"), test::encodeFrame(*Frame::make(2, 2)) + "garbage!");
    EXPECT_THROW(open("f", {.crashRecovery = false}), TarnError);
    auto box = open("f");  // recovery on: the torn tail is cut
    EXPECT_TRUE(exists("f.lock"));
    BoxRegistry other(files);
    other.init(kHome);
    EXPECT_THROW(run(other.openBox("f", BoxValueType::dynamic, {.crashRecovery = false})), TarnError);
    EXPECT_TRUE(exists("f.lock"));  // the refused opening left the holder's lock file alone
    run(box->put(1, 1));
    EXPECT_EQ(box->get(1), TarnValue(1));
}

}  // namespace
}  // namespace brevlin::tarn
