/*
 * Checks that keys encoded in a source's order can later place the keys of a box, which holds them
 * in its own order. orderOf encodes the source's keys; read takes the key order from a real box,
 * asks StoredOrder for one place per key and moves each key to its place. The table of cases
 * covers both the reordering and the fall back to key order when the stored bytes cannot be used.
 */
#include "app/boxstore/engine/BoxRegistry.h"
#include "app/library/catalog/CatalogOrder.h"
#include "tests/support/Coro.h"

#include <gtest/gtest.h>

namespace brevlin {
namespace {

// A box's keys in the order the box holds them.
QStringList boxOrderOf(const QStringList &keys) {
    // The real engine sorts the keys, so the expectations follow its comparison and not a copy of
    // it. The values do not matter, since only the keys are read back.
    tarn::BoxRegistry registry;
    auto box = test::runTask(registry.openBox("keys", tarn::BoxValueType::dynamic, {.bytes = QByteArray()}));
    tarn::BoxEntries batch;
    for (const QString &k : keys) batch.emplace_back(tarn::TarnKey(k), tarn::TarnValue(QStringLiteral("{}")));
    test::runTask(box->putAll(std::move(batch)));
    QStringList out;
    for (const tarn::TarnKey &k : box->keys()) out.append(k.toString());
    return out;
}

// The box's keys in the list order the stored order gives them.
QStringList read(const QByteArray &stored, const QStringList &boxKeys) {
    const QStringList inBox = boxOrderOf(boxKeys);
    std::vector<QByteArray> utf8;
    for (const QString &k : inBox) utf8.push_back(k.toUtf8());
    // The callback hands out views into utf8, so that vector must stay alive and unchanged until
    // places returns.
    const auto places = StoredOrder(stored).places(utf8.size(), [&](size_t i) { return std::string_view(utf8[i].constData(), size_t(utf8[i].size())); });
    // No places means the stored order gave nothing to go by, and the box's own order stands.
    if (places.empty()) return inBox;
    QStringList out(inBox.size());
    // places[i] is the list position of the box's i-th key: box keys 30, 4 with places 1, 0 give
    // 4, 30. The places must be distinct and below the size, or keys would overwrite each other.
    for (qsizetype i = 0; i < inBox.size(); ++i) out[places[size_t(i)]] = inBox[i];
    return out;
}

QByteArray orderOf(const QStringList &keys) {
    std::vector<QByteArray> utf8;
    for (const QString &k : keys) utf8.push_back(k.toUtf8());
    std::vector<std::string_view> views;
    // The views borrow the buffers in utf8, which has to outlive the encodeOrder call.
    for (const QByteArray &k : utf8) views.emplace_back(k.constData(), size_t(k.size()));
    return encodeOrder(views);
}

TEST(CatalogOrder, TheWorkedExample) {
    // The source has 4 before 30 but the texts sort as 30 before 4, so the encoding has to carry
    // positions besides the keys.
    EXPECT_EQ(orderOf({"4", "30"}), QByteArray::fromHex("01" "7948F1597B96BAE6" "02" "023330" "0134" "01000000" "00000000"));
}

TEST(CatalogOrder, PlacesABoxsKeysInTheSourcesOrder) {
    const QString privateUse = QString(QChar(0xE000)) + "a", astral = QString::fromUcs4(U"\U0001F600") + "b";
    struct Case {
        const char *name;
        QStringList source, box, expected;
        QByteArray stored = {};  // instead of the source's order
    };
    const Case cases[] = {
        {"numbers sort otherwise as texts", {"4", "30", "100"}, {"4", "30", "100"}, {"4", "30", "100"}},
        {"keys alike in their first eight bytes", {"channel-00002", "channel-00001", "channel-0000"},
         {"channel-00002", "channel-00001", "channel-0000"}, {"channel-00002", "channel-00001", "channel-0000"}},
        // UTF-16 puts U+E000 after U+1F600, whose surrogates come first; UTF-8 bytes would not.
        {"the box's order of UTF-16 units", {privateUse, astral, "z"}, {privateUse, astral, "z"}, {privateUse, astral, "z"}},
        {"keys gone from the box close up", {"9", "1", "5"}, {"9", "5"}, {"9", "5"}},
        {"keys the order lacks follow, in key order", {"9", "1"}, {"9", "1", "7", "3"}, {"9", "1", "3", "7"}},
        {"no order: key order", {}, {"9", "10"}, {"10", "9"}, QByteArray()},
        {"another version: key order", {}, {"9", "10"}, {"10", "9"}, QByteArray::fromHex("02" "0000000000000000" "02" "023130" "0139" "00000000" "01000000")},
        {"cut short: key order", {}, {"9", "10"}, {"10", "9"}, orderOf({"9", "10"}).chopped(1)},
        {"a position past the count is no place", {}, {"9", "10"}, {"9", "10"},
         QByteArray::fromHex("01" "0000000000000000" "02" "023130" "0139" "09000000" "00000000")},
    };
    // In the last case the keys sort as 10, 9 and the position stored for 10 lies past the two
    // keys. It counts as a key the order lacks, so 9 comes first and 10 follows.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray stored = c.source.isEmpty() ? c.stored : orderOf(c.source);
        EXPECT_EQ(read(stored, c.box), c.expected);
    }
}

}  // namespace
}  // namespace brevlin
