// The ordered key list and the undo of batches whose write failed while later ones are pending.

#include "app/boxstore/engine/KeyIndex.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <random>

namespace brevlin::tarn {
namespace {

TEST(OrderedKeyList, KeepsKeysInOrderThroughInsertsAndRemovals) {
    OrderedKeyList list;
    std::vector<int64_t> keys(2000);
    std::iota(keys.begin(), keys.end(), 0);
    std::shuffle(keys.begin(), keys.end(), std::mt19937(7));
    for (int64_t k : keys) EXPECT_FALSE(list.insert(Frame::make(k, k)));
    EXPECT_TRUE(list.insert(Frame::make(5, -5)));  // replacing returns the old frame
    for (int64_t k = 0; k < 2000; k += 2) EXPECT_TRUE(list.remove(k));
    EXPECT_FALSE(list.remove(0));
    EXPECT_EQ(list.length(), 1000);
    std::vector<int64_t> seen;
    list.forEach([&](const FramePtr &f) { seen.push_back(f->key.intKey()); });
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.front(), 1);
    EXPECT_EQ((*list.find(5))->value, TarnValue(-5));
    EXPECT_LE(list.height(), OrderedKeyList::kMaxLevels);
    list.clear();
    EXPECT_EQ(list.length(), 0);
    EXPECT_EQ(list.height(), 1);
}

// A small language for batches: "k=v" sets, "-k" deletes.
std::vector<FramePtr> batch(std::initializer_list<const char *> ops) {
    std::vector<FramePtr> frames;
    for (QString op : ops) {
        if (op.startsWith(u'-')) frames.push_back(Frame::deletion(op.mid(1)));
        else frames.push_back(Frame::make(op.section(u'=', 0, 0), op.section(u'=', 1)));
    }
    return frames;
}

QString state(const KeyIndex &index) {
    QStringList parts;
    index.forEach([&](const FramePtr &f) { parts << f->key.toString() + u'=' + f->value.toText(); });
    return parts.join(u' ');
}

struct UndoCase {
    const char *name;
    const char *initial;  // "k=v" pairs, blank separated, committed
    std::vector<std::vector<FramePtr>> pending;
    std::vector<char> outcomes;  // per pending batch in order: 'c' commit, 'x' cancel
    const char *expected;
};

class Undo : public ::testing::TestWithParam<UndoCase> {};

TEST_P(Undo, LeavesWhatTheSurvivingBatchesWrote) {
    const auto &c = GetParam();
    KeyIndex index;
    for (const QString &kv : QString(c.initial).split(u' ', Qt::SkipEmptyParts)) index.insert(Frame::make(kv.section(u'=', 0, 0), kv.section(u'=', 1)));
    for (const auto &b : c.pending) ASSERT_TRUE(index.beginTransaction(b));
    for (char o : c.outcomes) o == 'c' ? index.commitTransaction() : index.cancelTransaction();
    EXPECT_EQ(state(index), QString(c.expected));
    EXPECT_EQ(index.pendingTransactions(), 0);
}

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
        UndoCase{"OtherKeysUntouched", "a=0", {batch({"b=1"}), batch({"c=2"})}, {'x', 'c'}, "a=0 c=2"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(KeyIndexCounts, ReplacedAndRemovedFramesCountAsDeleted) {
    KeyIndex index;
    index.insert(Frame::make("a", 1));
    index.insert(Frame::make("a", 2));
    index.insert(Frame::deletion("a"));
    index.insert(Frame::deletion("never"));
    EXPECT_EQ(index.deletedCount(), 2);
    EXPECT_FALSE(index.beginTransaction(batch({"-absent"})));
    EXPECT_EQ(index.pendingTransactions(), 0);
}

}  // namespace
}  // namespace brevlin::tarn
