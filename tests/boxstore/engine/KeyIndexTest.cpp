// The ordered key list and the undo of batches whose write failed while later ones are pending.

#include "app/boxstore/engine/KeyIndex.h"
#include "tests/boxstore/engine/TarnTestUtil.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <random>

namespace brevlin::tarn {
namespace {

// Checks the sorted key structure behind a box, from single inserts up to whole batches and loaded
// files. Batches are spelled as short strings that become frames, and an index is turned back into
// one line of text, so that the undo table can compare plain strings. An undo case begins all its
// batches first and then settles them one by one, oldest first, each by a commit or a cancel. The
// load cases feed the same operations to a file image and straight to an index, then demand equal
// entries, frame offsets and deleted counts from both.
TEST(OrderedKeyList, KeepsKeysInOrderThroughInsertsAndRemovals) {
    OrderedKeyList list;
    // The list itself draws how many levels a new frame gets, so a frame has to be made with the
    // list it goes into.
    auto frame = [&](int64_t k, int64_t v) { return test::storedEntry(k, TarnValue(v), list.randomLevels()); };
    auto key = [](int64_t k) { return KeyView{false, uint32_t(k), nullptr, 0}; };
    std::vector<int64_t> keys(2000);
    std::iota(keys.begin(), keys.end(), 0);
    // The fixed seed gives the same order on each run, so a failure can be repeated.
    std::shuffle(keys.begin(), keys.end(), std::mt19937(7));
    for (int64_t k : keys) EXPECT_FALSE(list.insert(frame(k, k)));
    // One key from the middle, the first and the last. Keys 5 and 1999 are odd, so they outlive
    // the removals below and their new values can be checked.
    for (int64_t k : {5, 0, 1999}) EXPECT_TRUE(list.insert(frame(k, -k)));  // replacing returns the old frame
    // Removes 0, 2, ... 1998, which is 1000 of the 2000 keys; the replacements above must not have
    // added to the length.
    for (int64_t k = 0; k < 2000; k += 2) EXPECT_TRUE(list.remove(key(k)));
    EXPECT_FALSE(list.remove(key(0)));
    EXPECT_EQ(list.length(), 1000);
    std::vector<int64_t> seen;
    list.forEach([&](const StoredEntry &f) { seen.push_back(f.key().intKey()); });
    // An empty list would count as sorted too, hence the checks of size and first key that follow.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.size(), 1000u);
    EXPECT_EQ(seen.front(), 1);
    EXPECT_EQ(test::valueOf(list.find(key(5))), TarnValue(-5));
    EXPECT_EQ(test::valueOf(list.find(key(1999))), TarnValue(-1999));
    EXPECT_FALSE(list.insert(frame(2000, 1)));  // appended behind a replaced last key
    EXPECT_LE(list.height(), OrderedKeyList::kMaxLevels);
    list.clear();
    EXPECT_EQ(list.length(), 0);
    // An emptied list goes back to one level, not to none.
    EXPECT_EQ(list.height(), 1);
}

// Two comparisons need only agree in sign, not in size, so both are reduced to -1, 0 or 1.
int sign(int v) { return (v > 0) - (v < 0); }

TEST(KeyOrder, TextKeysFollowUtf16CodeUnitsNotUtf8Bytes) {
    // Past U+FFFF, UTF-8 bytes sort after U+E000..U+FFFF but UTF-16 surrogates sort before them.
    const QStringList texts = {"", "a", "ab", "B", QStringLiteral("\u00e9"), "z", QString(QChar(0xE000)),
                               QString(QChar(0xFFFD)), QString::fromUcs4(U"\U00010000"),
                               QString::fromUcs4(U"\U0010FFFF"), "a" + QString::fromUcs4(U"\U0001F600"),
                               "a" + QString(QChar(0xFF00)), "a" + QString(QChar(0x7FF))};
    // Each pair is tried in both orders and each text against itself. U+10000 is D800 DC00 in
    // UTF-16, below E000, but starts with F0 in UTF-8, above the EE that starts U+E000.
    for (const QString &a : texts)
        for (const QString &b : texts) {
            const KeyBytes ka(a), kb(b);
            EXPECT_EQ(sign(compareKeys(ka.view(), kb.view())), sign(QString::compare(a, b))) << a.toStdString() << " " << b.toStdString();
        }
    // The largest int key and the smallest text: if these two are in order, so is every other int
    // and text.
    const KeyBytes big(int64_t(0xFFFFFFFFLL)), small(0), empty(QString{});
    EXPECT_LT(compareKeys(small.view(), big.view()), 0);
    EXPECT_LT(compareKeys(big.view(), empty.view()), 0);  // every int before every text
    // Int keys are unsigned 32-bit numbers, so a negative one has no stored form.
    EXPECT_FALSE(KeyBytes(-1).storable());
    // The character takes three bytes, 86 * 3 = 258; the encoded length decides, not the 86 UTF-16
    // units.
    EXPECT_FALSE(KeyBytes(QString(86, QChar(0x20AC))).storable());  // 258 UTF-8 bytes
}

// A small language for batches: "k=v" sets, "-k" deletes.
// Frames are made with a scratch index: their shape, not their index, matters.
std::vector<StoredEntryPtr> batch(std::initializer_list<const char *> ops) {
    KeyIndex shape;
    std::vector<StoredEntryPtr> frames;
    for (QString op : ops) {
        // No value makes a deletion frame.
        if (op.startsWith(u'-')) frames.push_back(test::storedEntry(shape, op.mid(1), std::nullopt));
        else frames.push_back(test::storedEntry(shape, op.section(u'=', 0, 0), TarnValue(op.section(u'=', 1))));
    }
    return frames;
}

// Keys a00, a01, ... set to 1, then `ops`: a batch long enough to look its keys up in a set.
std::vector<StoredEntryPtr> longBatch(int keys, std::initializer_list<const char *> ops) {
    std::vector<StoredEntryPtr> frames;
    // Two padded digits make text order equal number order, as the expected strings need. The text
    // behind qPrintable lives until the end of this statement, long enough for batch to copy it.
    for (int i = 0; i < keys; ++i) frames.push_back(batch({qPrintable(QStringLiteral("a%1=1").arg(i, 2, 10, QChar(u'0')))})[0]);
    for (StoredEntryPtr &f : batch(ops)) frames.push_back(std::move(f));
    return frames;
}

// Entries come in key order and deleted keys do not show, so equal contents give equal text
// whatever the history.
QString state(const KeyIndex &index) {
    QStringList parts;
    index.forEach([&](const StoredEntry &f) { parts << f.key().toString() + u'=' + test::valueOf(&f).toText(); });
    return parts.join(u' ');
}

struct UndoCase {
    const char *name;
    const char *initial;  // "k=v" pairs, blank separated, committed
    // Each inner vector is one batch; outcomes needs exactly one letter for each of them.
    std::vector<std::vector<StoredEntryPtr>> pending;
    std::vector<char> outcomes;  // per pending batch in order: 'c' commit, 'x' cancel
    const char *expected;
};

class Undo : public ::testing::TestWithParam<UndoCase> {};

TEST_P(Undo, LeavesWhatTheSurvivingBatchesWrote) {
    const auto &c = GetParam();
    KeyIndex index;
    // Skipping empty parts lets "" mean an empty index instead of one with an empty key.
    for (const QString &kv : QString(c.initial).split(u' ', Qt::SkipEmptyParts)) index.insert(test::storedEntry(index, kv.section(u'=', 0, 0), TarnValue(kv.section(u'=', 1))));
    // A batch that is not accepted is not pending, and the outcomes would then settle the wrong
    // batches, so the test stops here.
    for (const auto &b : c.pending) ASSERT_TRUE(index.beginTransaction(b));
    // Neither call names a batch: each settles the oldest one still pending.
    for (char o : c.outcomes) o == 'c' ? index.commitTransaction() : index.cancelTransaction();
    EXPECT_EQ(state(index), QString(c.expected));
    EXPECT_EQ(index.pendingTransactions(), 0);
}

// Cancelling a batch must not disturb a later one that wrote the same key. With k=old, a pending
// delete and a pending k=2, two cancels must end at k=old, not at a missing key. A key set twice
// in one batch goes back to its value before the batch, not to the batch's own first value.
INSTANTIATE_TEST_SUITE_P(
    Table, Undo,
    ::testing::Values(
        UndoCase{"NewKeyUndone", "", {batch({"k=1"})}, {'x'}, ""},
        UndoCase{"ReplacementUndone", "k=old", {batch({"k=1"})}, {'x'}, "k=old"},
        UndoCase{"DeletionUndone", "k=old", {batch({"-k"})}, {'x'}, "k=old"},
        UndoCase{"LaterBatchKeepsItsValue", "", {batch({"k=1"}), batch({"k=2"})}, {'x', 'c'}, "k=2"},
        UndoCase{"BothUndoneNewKey", "", {batch({"k=1"}), batch({"k=2"})}, {'x', 'x'}, ""},
        UndoCase{"BothUndoneOldKey", "k=old", {batch({"k=1"}), batch({"k=2"})}, {'x', 'x'}, "k=old"},
        UndoCase{"LaterDeleteSurvives", "k=old", {batch({"k=1"}), batch({"-k"})}, {'x', 'c'}, ""},
        UndoCase{"LaterDeleteUndoneToo", "k=old", {batch({"k=1"}), batch({"-k"})}, {'x', 'x'}, "k=old"},
        UndoCase{"DeleteThenReAdd", "k=old", {batch({"-k"}), batch({"k=2"})}, {'x', 'x'}, "k=old"},
        UndoCase{"FirstKeptSecondUndone", "", {batch({"k=1", "j=1"}), batch({"k=2"})}, {'c', 'x'}, "j=1 k=1"},
        UndoCase{"OtherKeysUntouched", "a=0", {batch({"b=1"}), batch({"c=2"})}, {'x', 'c'}, "a=0 c=2"},
        UndoCase{"KeyTwiceInOneBatchNew", "", {batch({"k=1", "k=2"})}, {'x'}, ""},
        UndoCase{"KeyTwiceInOneBatchOld", "k=old", {batch({"k=1", "k=2"})}, {'x'}, "k=old"},
        UndoCase{"SetThenDeleteInOneBatch", "k=old", {batch({"k=1", "-k"})}, {'x'}, "k=old"},
        UndoCase{"NewKeyTwiceInALongBatch", "", {longBatch(17, {"k=1", "k=2"})}, {'x'}, ""},
        UndoCase{"LongBatchReAddsADeletedKey", "k=old", {batch({"-k"}), longBatch(17, {"k=2"})}, {'x', 'c'},
                 "a00=1 a01=1 a02=1 a03=1 a04=1 a05=1 a06=1 a07=1 a08=1 a09=1 a10=1 a11=1 a12=1 a13=1 a14=1 a15=1 a16=1 k=2"}),
    [](const auto &info) { return std::string(info.param.name); });

// Opening applies a file's frames as if one by one, whatever their order.
class IndexLoad : public ::testing::TestWithParam<const char *> {};

TEST_P(IndexLoad, MatchesApplyingTheFramesOneByOne) {
    QStringList ops = QString(GetParam()).split(u' ', Qt::SkipEmptyParts);
    if (ops.isEmpty()) {  // a long random mix over few keys
        std::mt19937 rng(11);
        // About one operation in five is a deletion; 600 operations over 80 keys make each key
        // come up several times.
        for (int i = 0; i < 600; ++i) ops << QStringLiteral("%1k%2").arg(rng() % 5 ? "" : "-").arg(rng() % 80);
    }
    FrameWriter writer(test::builtInTypes());
    KeyIndex oneByOne;
    int64_t offset = 0;
    for (int i = 0; i < ops.size(); ++i) {
        const bool deletion = ops[i].startsWith(u'-');
        const QString key = deletion ? ops[i].mid(1) : ops[i];
        // The value is the operation's position, so it tells which write won: "a b c b a e" ends
        // as a=4, b=3, c=2, e=5.
        const std::optional<TarnValue> value = deletion ? std::nullopt : std::optional<TarnValue>(TarnValue(i));
        writer.appendFrame(key, value ? &*value : nullptr, nullptr);
        StoredEntryPtr frame = test::storedEntry(oneByOne, key, value);
        // The frame gets the offset where it starts; only then does offset move to the writer's
        // end, where the next one starts.
        frame->setOffset(offset);
        offset = writer.offset();
        oneByOne.insert(std::move(frame));
    }
    KeyIndex loaded;
    ASSERT_EQ(parseFrames(writer.data(), writer.offset(), loaded, test::builtInTypes(), nullptr), -1);
    auto described = [](const KeyIndex &index) {
        QStringList parts;
        index.forEach([&](const StoredEntry &f) {
            // The offset is compared too, since an entry with the right value could still point at
            // the wrong place in the file.
            parts << QStringLiteral("%1=%2@%3").arg(f.key().toString()).arg(test::valueOf(&f).toInt()).arg(f.offset());
        });
        return parts;
    };
    EXPECT_EQ(described(loaded), described(oneByOne));
    // Replaced frames must be counted on loading as well: "a b c b a e" leaves 2, the first a and
    // the first b.
    EXPECT_EQ(loaded.deletedCount(), oneByOne.deletedCount());
}

INSTANTIATE_TEST_SUITE_P(Orders, IndexLoad,
                         ::testing::Values("a b c d", "a b c b a e", "a -a a", "c d a -d b -zz c", "-x a b -a c a", ""));

TEST(KeyIndexCounts, ReplacedAndRemovedFramesCountAsDeleted) {
    KeyIndex index;
    index.insert(test::storedEntry(index, "a", TarnValue(1)));
    index.insert(test::storedEntry(index, "a", TarnValue(2)));
    index.insert(test::storedEntry(index, "a", std::nullopt));
    index.insert(test::storedEntry(index, "never", std::nullopt));
    // The second "a" replaces the first (1), the deletion removes the second (2), and deleting
    // "never" finds nothing, so it adds none.
    EXPECT_EQ(index.deletedCount(), 2);
    // A batch that only deletes an absent key changes nothing: it is turned down and must be
    // neither committed nor cancelled.
    EXPECT_FALSE(index.beginTransaction(batch({"-absent"})));
    EXPECT_EQ(index.pendingTransactions(), 0);
}

}  // namespace
}  // namespace brevlin::tarn
