// Box operations: key order, writes and their frames, deletes, clear, compaction and closing.

#include "tests/boxstore/engine/BoxFixture.h"
#include "tests/boxstore/engine/TarnTestUtil.h"

#include "app/core/LargeBlock.h"

namespace brevlin::tarn {
namespace {

class BoxTest : public test::BoxFixture {};

TEST_F(BoxTest, KeysComeIntsFirstThenTextsByCodeUnits) {
    auto box = open("order");
    run(box->putAll({{10, 1}, {2, 1}, {"b", 1}, {"a", 1}, {"B", 1}}));
    QStringList keys;
    for (const auto &k : box->keys()) keys << k.toString();
    EXPECT_EQ(keys, QStringList({"2", "10", "B", "a", "b"}));
    EXPECT_EQ(box->length(), 5);
}

TEST_F(BoxTest, ReplacingAKeyLeavesTwoFramesAndOneDeleted) {
    auto box = open("twice");
    run(box->put("k", "one"));
    run(box->put("k", "two"));
    EXPECT_EQ(box->length(), 1);
    EXPECT_EQ(box->deletedCount(), 1);
    EXPECT_EQ(fileOf("twice.tarn"), test::encodeFrame(*Frame::make("k", "one")) + test::encodeFrame(*Frame::make("k", "two")));
    EXPECT_EQ(box->get("k"), TarnValue("two"));
}

TEST_F(BoxTest, StoredNullReadsAsNoneButIsAnEntry) {
    auto box = open("nulls");
    run(box->put(1, nullptr));
    EXPECT_FALSE(box->get(1));
    EXPECT_EQ(box->length(), 1);
    box.reset();
    restart();
    EXPECT_EQ(open("nulls")->length(), 1);
}

TEST_F(BoxTest, ValuesReadBackAsTheFileHoldsThemBeforeAndAfterReopening) {
    auto box = open("asfile");
    run(box->putAll({{"big", (int64_t(1) << 53) + 1}, {"when", DateTime::fromMicros(1'500, true)}, {"t", "x"}}));
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(box->get("big"), TarnValue(int64_t(1) << 53));
        EXPECT_EQ(box->get("when"), TarnValue(DateTime::fromMicros(1'000, true)));
        EXPECT_EQ(box->values(), std::vector<TarnValue>({TarnValue(int64_t(1) << 53), TarnValue("x"), TarnValue(DateTime::fromMicros(1'000, true))}));
        box.reset();
        restart();
        box = open("asfile");
    }
}

// A batch of megabytes is written to the file by a worker: readers see it at once, as any put,
// a write called while it is on its way lands after it, and the box reopens with both.
TEST_F(BoxTest, ALargeBatchKeepsItsPlaceAmongTheWritesAroundIt) {
    for (const bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted ? "encrypted" : "plain");
        const OpenBoxOptions options{.cipher = encrypted ? BoxCipher::create(QByteArray(32, 7)) : nullptr};
        const QString name = encrypted ? "largesec" : "large";
        auto box = open(name, options);
        run(box->put("0", "before"));
        BoxEntries batch;
        const QString text(4096, u'x');
        for (int i = 0; i < 600; ++i) batch.emplace_back(QString::number(i), text + QString::number(i));
        QCoro::Task<void> large = box->putAll(std::move(batch));
        EXPECT_EQ(box->get("7"), TarnValue(text + "7"));
        run(box->put("7", "after"));
        run(std::move(large));
        for (int pass = 0; pass < 2; ++pass) {
            EXPECT_EQ(box->keys().size(), 600u);
            EXPECT_EQ(box->get("0"), TarnValue(text + "0"));
            EXPECT_EQ(box->get("7"), TarnValue("after"));
            EXPECT_EQ(box->get("599"), TarnValue(text + "599"));
            box.reset();
            restart();
            box = open(name, options);
        }
    }
}

// Large batches are encoded on workers that may finish in any order: what reads or changes the
// box while they run sees them applied in call order, and one that cannot be encoded changes
// nothing, neither for the reads made while it ran nor for the writes behind it.
TEST_F(BoxTest, LargeBatchesInFlightApplyInCallOrder) {
    for (const bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted ? "encrypted" : "plain");
        const OpenBoxOptions options{.cipher = encrypted ? BoxCipher::create(QByteArray(32, 9)) : nullptr};
        const QString name = encrypted ? "inflightsec" : "inflight";
        auto box = open(name, options);
        run(box->put("k0", "before"));
        const QString text(4096, u'x');
        // The first batch is the larger, so that its worker is the later to finish.
        BoxEntries first, second, broken;
        for (int i = 0; i < 900; ++i) first.emplace_back(QStringLiteral("k%1").arg(i), text + "first");
        for (int i = 0; i < 300; ++i) second.emplace_back(QStringLiteral("k%1").arg(i * 3), text + "second");
        for (int i = 0; i < 300; ++i) broken.emplace_back(QStringLiteral("b%1").arg(i), text);
        broken.emplace_back("k1", TarnValue(*BigInteger::parse(QString(300, u'9'))));
        QCoro::Task<void> a = box->putAll(std::move(first));
        QCoro::Task<void> b = box->putAll(std::move(second));
        QCoro::Task<void> c = box->putAll(std::move(broken));
        QCoro::Task<void> after = box->put("k3", "after");
        EXPECT_EQ(box->length(), 900);
        EXPECT_EQ(box->get("k0"), TarnValue(text + "second"));
        EXPECT_EQ(box->get("k1"), TarnValue(text + "first"));
        EXPECT_FALSE(box->get("b0"));
        run(std::move(a));
        run(std::move(b));
        EXPECT_EQ(errorOf([&] { run(std::move(c)); }).kind(), TarnErrorKind::argument);
        run(std::move(after));
        for (int pass = 0; pass < 2; ++pass) {
            EXPECT_EQ(box->length(), 900);
            EXPECT_EQ(box->get("k0"), TarnValue(text + "second"));
            EXPECT_EQ(box->get("k1"), TarnValue(text + "first"));
            EXPECT_EQ(box->get("k3"), TarnValue("after"));
            EXPECT_EQ(box->get("k6"), TarnValue(text + "second"));
            EXPECT_FALSE(box->get("b0"));
            box.reset();
            restart();
            box = open(name, options);
        }
    }
}

// A sync cut by sign-out or quitting: the box is closed while a large batch is on its way to the
// file, and the batch (and a put queued behind it) makes a compaction due. What reached the file
// is reported written; the compaction is left to a later opening's writes.
TEST_F(BoxTest, WritesThatMakeACompactionDueAfterCloseStillSucceed) {
    auto box = open("cutsync");
    BoxEntries first;
    for (int i = 0; i < 100; ++i) first.emplace_back(QStringLiteral("k%1").arg(i, 3, 10, QChar(u'0')), i);
    run(box->putAll(first));
    for (int i = 0; i < 60; ++i) run(box->put(QStringLiteral("k%1").arg(i, 3, 10, QChar(u'0')), -i));
    ASSERT_EQ(box->deletedCount(), 60);  // one more replacement makes a compaction due
    BoxEntries batch;
    const QString text(4096, u'x');
    batch.emplace_back("k000", "replaced");
    for (int i = 0; i < 300; ++i) batch.emplace_back(QStringLiteral("n%1").arg(i, 3, 10, QChar(u'0')), text + QString::number(i));
    QCoro::Task<void> large = box->putAll(std::move(batch));
    ASSERT_FALSE(large.isReady()) << "written by a worker, so the close comes while it is on its way";
    QCoro::Task<void> queued = box->put("k001", "queued");
    QCoro::Task<void> closing = box->close();
    EXPECT_NO_THROW(run(std::move(large)));
    EXPECT_NO_THROW(run(std::move(queued)));
    run(std::move(closing));
    restart();
    box = open("cutsync");
    EXPECT_EQ(box->length(), 400);
    EXPECT_EQ(box->get("k000"), TarnValue("replaced"));
    EXPECT_EQ(box->get("k001"), TarnValue("queued"));
    EXPECT_EQ(box->get("k099"), TarnValue(99));
    EXPECT_EQ(box->get("n299"), TarnValue(text + "299"));
}

TEST_F(BoxTest, NoOpBatchesWriteNothing) {
    auto box = open("noop");
    run(box->put("kept", 1));
    const QByteArray before = fileOf("noop.tarn");
    run(box->deleteAll({"absent", 99}));
    run(box->putAll({}));
    run(box->deleteKey("absent"));
    EXPECT_EQ(fileOf("noop.tarn"), before);
    EXPECT_EQ(box->deletedCount(), 0);
}

TEST_F(BoxTest, DeleteWritesADeletionFrameAndReopensWithout) {
    auto box = open("del");
    run(box->putAll({{"a", 1}, {"b", 2}}));
    run(box->deleteKey("a"));
    EXPECT_FALSE(box->get("a"));
    EXPECT_TRUE(fileOf("del.tarn").endsWith(test::encodeFrame(*Frame::deletion("a"))));
    box.reset();
    restart();
    EXPECT_EQ(entries(*open("del")), QStringList({"b=2"}));
}

TEST_F(BoxTest, ValueThatCannotBeEncodedChangesNothing) {
    auto box = open("enc");
    run(box->put("k", "before"));
    const QByteArray file = fileOf("enc.tarn");
    const auto error = errorOf([&] { run(box->put("k", TarnValue(*BigInteger::parse(QString(300, u'9'))))); });
    EXPECT_EQ(error.kind(), TarnErrorKind::argument);
    EXPECT_EQ(box->get("k"), TarnValue("before"));
    EXPECT_EQ(fileOf("enc.tarn"), file);
    // Keys the format cannot hold are refused the same way.
    EXPECT_THROW(run(box->put(int64_t(-1), 1)), TarnError);
    EXPECT_THROW(run(box->put(QString(256, u'x'), 1)), TarnError);
    EXPECT_EQ(box->length(), 1);
}

TEST_F(BoxTest, ClearEmptiesFileAndMemory) {
    auto box = open("clr");
    run(box->putAll({{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}));
    EXPECT_EQ(run(box->clear()), 5);
    EXPECT_EQ(box->length(), 0);
    EXPECT_EQ(fileOf("clr.tarn").size(), 0);
    run(box->put("after", 1));
    EXPECT_EQ(fileOf("clr.tarn"), test::encodeFrame(*Frame::make("after", 1)));
}

struct Threshold {
    int live;
    int replacements;
    bool compacts;
};

class CompactionThreshold : public test::BoxFixture, public ::testing::WithParamInterface<Threshold> {};

TEST_P(CompactionThreshold, StartsOnlyPastBothLimits) {
    const auto [live, replacements, compacts] = GetParam();
    auto box = open("thr");
    BoxEntries all;
    for (int i = 0; i < live; ++i) all.emplace_back(i, i);
    run(box->putAll(all));
    for (int i = 0; i < replacements; ++i) run(box->put(i, -i));
    const int64_t frames = live + replacements;
    const int64_t size = fileOf("thr.tarn").size();
    if (compacts) {
        EXPECT_EQ(box->deletedCount(), 0);
        EXPECT_LT(size, frames * 22);
    } else {
        EXPECT_EQ(box->deletedCount(), replacements);
        EXPECT_EQ(size, frames * 22);  // every int -> int frame is 22 bytes
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CompactionThreshold,
                         ::testing::Values(Threshold{100, 60, false}, Threshold{100, 61, true}, Threshold{500, 61, false},
                                           Threshold{400, 61, true}));

TEST_F(BoxTest, CompactionKeepsOneByteIdenticalFramePerLiveKeyInFileOrder) {
    auto box = open("cmp");
    run(box->putAll({{"z", 1}, {"a", 2}, {"m", 3}}));
    run(box->put("z", 10));  // z now lives after m
    run(box->deleteKey("a"));
    run(box->put("q", "new"));
    run(box->compact());
    const QByteArray expected = test::encodeFrame(*Frame::make("m", 3)) + test::encodeFrame(*Frame::make("z", 10)) +
                                test::encodeFrame(*Frame::make("q", "new"));
    EXPECT_EQ(fileOf("cmp.tarn"), expected);
    EXPECT_FALSE(exists("cmp.tarnc"));
    EXPECT_EQ(box->deletedCount(), 0);
    run(box->put("m", 4));  // appends after the compacted frames, at the new offset
    box.reset();
    restart();
    auto reopened = open("cmp");
    EXPECT_EQ(entries(*reopened), QStringList({"m=4", "q=new", "z=10"}));
    EXPECT_EQ(reopened->deletedCount(), 1);
}

TEST_F(BoxTest, EncryptedBoxCompactsWithoutReEncrypting) {
    auto cipher = BoxCipher::create(QByteArray(32, 9));
    auto box = open("sec", {.cipher = cipher});
    run(box->putAll({{"a", "x"}, {"b", "y"}}));
    run(box->put("a", "z"));
    const QByteArray before = fileOf("sec.tarn");
    run(box->compact());
    EXPECT_EQ(fileOf("sec.tarn"), before.mid(4 + 3 + 32 + 4));  // the first frame of "a" is gone
    box.reset();
    restart();
    EXPECT_EQ(entries(*open("sec", {.cipher = cipher})), QStringList({"a=z", "b=y"}));
}

TEST_F(BoxTest, CompactionOfAFileCutShortFailsAndTheBoxGoesOn) {
    auto box = open("cut");
    BoxEntries all;
    for (int i = 0; i < 10; ++i) all.emplace_back(i, i);
    run(box->putAll(all));
    for (int i = 0; i < 3; ++i) run(box->put(i, -i));
    disk->setContents(path("cut.tarn"), fileOf("cut.tarn").left(100));  // another program cut it
    const auto error = errorOf([&] { run(box->compact()); });
    EXPECT_EQ(error.message(), "Could not compact box: Unexpected EOF.");
    run(box->put("still", "works"));
    EXPECT_EQ(box->get("still"), TarnValue("works"));
    // No second compaction until the box is reopened: the file only grows.
    const int64_t size = fileOf("cut.tarn").size();
    for (int i = 0; i < 70; ++i) run(box->put(i % 10, i));
    EXPECT_EQ(fileOf("cut.tarn").size(), size + 70 * 22);
}

// What the catalogue reads a box through: keys as text (an int key as its digits) and texts as
// the box holds them, kept by the views after the box is cleared and closed, with the bytes a
// SIMD reader loads past a text readable (ASan checks the last text of the file).
TEST_F(BoxTest, EntryViewsOfAReopenedBoxOutliveItsClearAndClose) {
    for (const bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted ? "encrypted" : "plain");
        const QString name = encrypted ? QStringLiteral("viewsenc") : QStringLiteral("views");
        const auto cipher = encrypted ? BoxCipher::create(QByteArray(32, 3)) : nullptr;
        run(open(name, {.cipher = cipher})->putAll({{7, "seven"}, {"a", "first"}, {"b", 2}, {"a", QString(100, u'x')}}));
        restart();
        auto box = open(name, {.cipher = cipher});
        const EntryViews views = box->entryViews();
        run(box->clear());
        run(box->close());
        box.reset();
        restart();
        ASSERT_EQ(views.size(), 3u);
        EXPECT_EQ(views.key(0), "7");
        EXPECT_EQ(views.text(0), "seven");
        EXPECT_EQ(views.key(1), "a");
        EXPECT_EQ(views.text(1), std::string(100, 'x'));
        EXPECT_EQ(views.key(2), "b");
        EXPECT_FALSE(views.isText(2));
        ASSERT_TRUE(views.block(1));
        const std::string_view last = views.text(1);
        EXPECT_GE(last.data(), views.block(1)->base);
        volatile char past = last.data()[last.size() + EntryArena::kReadPastBytes - 1];
        (void)past;
    }
}

// A box's entries point into the file's image and keep it (an encrypted one's values deciphered
// there, on the opening's threads for a file this large); a file whose frames are mostly obsolete
// is not held in memory for its few live ones.
TEST_F(BoxTest, AnOpenedBoxKeepsItsFileImageOnlyWhileMostOfItIsLive) {
    constexpr int kKeys = 3000;
    for (const bool encrypted : {false, true}) {
        const auto cipher = encrypted ? BoxCipher::create(QByteArray(32, 5)) : nullptr;
        QByteArray live, dead;
        for (int i = 0; i < kKeys; ++i) live += test::encodeFrame(*Frame::make(i, QString(1000, QChar(u'a' + i % 26))), cipher.get());
        for (int i = 0; i < kKeys; ++i) dead += test::encodeFrame(*Frame::make(i, "x"), cipher.get());
        for (const bool replaced : {false, true}) {
            SCOPED_TRACE(std::string(encrypted ? "encrypted, " : "plain, ") + (replaced ? "replaced" : "live"));
            disk->setContents(path("image.tarn"), replaced ? live + dead : live);
            restart();
            const size_t before = largeBlockBytesInUse();
            auto box = open("image", {.cipher = cipher});
            const size_t held = largeBlockBytesInUse() - before;
            ASSERT_EQ(box->length(), kKeys);
            for (int i : {0, 1, kKeys / 2, kKeys - 1})
                EXPECT_EQ(box->get(i), replaced ? TarnValue("x") : TarnValue(QString(1000, QChar(u'a' + i % 26))));
            if (replaced) {  // the entries went to small blocks of their own
                EXPECT_EQ(held, 0u);
            } else {
                EXPECT_GE(held, size_t(live.size()));
            }
            run(box->close());
        }
    }
}

// Reads an opening as the catalogue does: what made() shows is decoded then, and matched to the
// opened box's entries by address; an entry of the box that matches none is decoded again.
class DecodeCount final : public OpeningObserver {
public:
    void made(size_t, StoredEntry *const *entries, size_t count) noexcept override {
        std::lock_guard lock(m_mutex);
        for (size_t k = 0; k < count; ++k) shown.emplace_back(entries[k], entries[k]->offset());
    }
    void opened(EntryViews views) noexcept override {
        for (size_t i = 0; i < views.size(); ++i) {
            const StoredEntry *entry = &views.entry(i);
            int decodes = 0;
            bool matched = false;
            for (const auto &[address, offset] : shown) {
                if (offset != entry->offset()) continue;
                ++decodes;
                matched = matched || address == entry;
            }
            if (!matched) ++decodes;
            else ++shownWhereTheyLive;
            if (decodes != 1) ++decodedTwice;
        }
        entries = int(views.size());
    }
    std::vector<std::pair<const StoredEntry *, int64_t>> shown;
    int entries = 0, shownWhereTheyLive = 0, decodedTwice = 0;

private:
    std::mutex m_mutex;
};

// The entries an opening shows its observer are where the opened box keeps them, also when a
// mostly obsolete file's entries are copied out of its image: none is decoded twice. A file
// written in key order is shown whole while it is read, on the opening's threads for a large
// encrypted one.
TEST_F(BoxTest, TheOpeningShowsItsObserverEachEntryWhereItStays) {
    struct Case {
        const char *name;
        int keys, rounds, valueBytes;  // the same keys written in key order `rounds` times
        bool encrypted;
        bool shownWhole;
    };
    const std::vector<Case> cases = {
        {"in key order", 100, 1, 100, false, true},
        {"in key order, large and encrypted", 600, 1, 2000, true, true},
        {"rewritten twice over", 100, 3, 100, false, false},
        {"rewritten twice over, large and encrypted", 300, 3, 2000, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto cipher = c.encrypted ? BoxCipher::create(QByteArray(32, 4)) : nullptr;
        QByteArray image;
        for (int round = 0; round < c.rounds; ++round)
            for (int i = 0; i < c.keys; ++i)
                image += test::encodeFrame(
                    *Frame::make(QStringLiteral("k%1").arg(i, 4, 10, QChar(u'0')), QString(c.valueBytes, QChar(u'a' + round))),
                    cipher.get());
        disk->setContents(path("shown.tarn"), image);
        restart();
        auto count = std::make_shared<DecodeCount>();
        auto box = open("shown", {.cipher = cipher, .observer = count});
        ASSERT_EQ(box->length(), c.keys);
        EXPECT_EQ(box->get("k0000"), TarnValue(QString(c.valueBytes, QChar(u'a' + c.rounds - 1))));
        EXPECT_EQ(count->entries, c.keys);
        EXPECT_EQ(count->decodedTwice, 0);
        if (c.shownWhole) {
            EXPECT_EQ(count->shownWhereTheyLive, c.keys);
        }
        run(box->close());
    }
}

TEST_F(BoxTest, ClosedBoxRefusesEverything) {
    auto box = open("gone");
    run(box->put(1, 1));
    run(box->close());
    EXPECT_FALSE(box->isOpen());
    EXPECT_FALSE(registry->isBoxOpen("gone"));
    EXPECT_FALSE(exists("gone.lock"));
    const auto error = errorOf([&] { box->get(1); });
    EXPECT_EQ(error.toString(), "TarnError: Box has already been closed.");
    EXPECT_THROW(run(box->put(2, 2)), TarnError);
    EXPECT_THROW(box->length(), TarnError);
    EXPECT_NO_THROW(run(box->close()));
}

TEST_F(BoxTest, ObjectListsResolveAgainstOpenBoxes) {
    auto members = open("members");
    run(members->putAll({{1, "one"}, {3, "three"}}));
    auto holder = open("holder");
    run(holder->put("list", TarnList("Members", {TarnKey(1), TarnKey(2), TarnKey(3)})));
    members.reset();
    holder.reset();
    restart();
    holder = open("holder");
    const TarnList list = holder->get("list")->objectList();
    EXPECT_EQ(errorOf([&] { holder->resolve(list); }).message(),
              "To use this list, you have to open the box \"Members\" first.");
    open("members");
    EXPECT_EQ(holder->resolve(list), std::vector<TarnValue>({"one", "three"}));
}

}  // namespace
}  // namespace brevlin::tarn
