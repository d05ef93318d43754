/*
 * Checks three layers that decide what a catalogue write touches. A number or a field becomes
 * text, the texts become a fingerprint, and `catalogChanged` and the two diff functions compare
 * fingerprints by key instead of comparing whole items. The fixed hex values pin the stored form:
 * if one changed, signatures written earlier would stop matching and unchanged items would be
 * written again. The diff table runs through both `diffItems` and `diffItemViews`, and their
 * results must agree field by field.
 */
#include "app/library/catalog/Fingerprints.h"
#include "app/library/catalog/ItemDiff.h"
#include "app/boxstore/engine/BoxRegistry.h"
#include "tests/support/Coro.h"

#include <gtest/gtest.h>
#include <limits>

namespace brevlin {
namespace {

TEST(NumberText, MatchesTheStoredFingerprintsTextForms) {
    const double inf = std::numeric_limits<double>::infinity();
    // The pairs around each switch of notation matter most: 1e20 is still written out with ".0"
    // while 1e21 takes an exponent, and 0.000001 is still plain while 1e-7 is not. Whole numbers
    // keep a ".0", so 7 gives "7.0".
    const std::vector<std::pair<double, const char *>> cases = {
        {7, "7.0"},          {7.25, "7.25"},     {-3, "-3.0"},          {0, "0.0"},
        {0.1, "0.1"},        {1e20, "100000000000000000000.0"},         {1e21, "1e+21"},
        {1.5e22, "1.5e+22"}, {0.000001, "0.000001"}, {1e-7, "1e-7"},    {1.25e-7, "1.25e-7"},
        {123.456, "123.456"}, {std::nan(""), "NaN"}, {inf, "Infinity"}, {-inf, "-Infinity"},
    };
    for (const auto &[value, text] : cases) EXPECT_EQ(numberText(value), QString::fromLatin1(text)) << value;
}

TEST(Fingerprint, KnownVectorsAndSeparator) {
    EXPECT_EQ(categoryFingerprint({"1", "abc"}), "fc17c483ee0763bc");
    EXPECT_EQ(categoryFingerprint({"1", ""}), "af63d24c8601db8e");
    EXPECT_EQ(itemFingerprint({}), "cbf29ce484222325");
    // Both lists join to "abc", so only a mark between fields keeps them apart.
    EXPECT_NE(itemFingerprint({"a", "bc"}), itemFingerprint({"ab", "c"}));
    // Code units above 255 go in whole: the record text (UTF-8) and the QString agree.
    const QString wide = QString::fromUtf8("Ça 📺 ТВ");
    EXPECT_EQ(FingerprintBuilder().add(Text(wide)).text(), itemFingerprint({wide}));
    // U+0141 split into its bytes would be 0x41 and 0x01, the same as "A" followed by U+0001. The
    // two must differ, so a code unit may not be fed in byte by byte.
    EXPECT_NE(itemFingerprint({QString(QChar(0x141))}), itemFingerprint({QString(QChar(0x41)) + QChar(0x01)}));
}

TEST(Fingerprint, FieldsThatCountAndThatDoNot) {
    LiveStream base;
    base.name = "News";
    base.streamId = Text("5");
    LiveStream emptyHeaders = base;
    // Headers that are absent and headers that are present but empty count as the same stream.
    emptyHeaders.httpHeaders = QMap<QString, QString>{};
    EXPECT_EQ(liveStreamFingerprint(base), liveStreamFingerprint(emptyHeaders));
    LiveStream described = base;
    described.description = Text("other");
    EXPECT_EQ(liveStreamFingerprint(base), liveStreamFingerprint(described));
    LiveStream logo = base;
    logo.iconUrl = Text("http://x/logo.png");
    EXPECT_NE(liveStreamFingerprint(base), liveStreamFingerprint(logo));

    Series a;
    a.seriesId = "1";
    a.rating = 7;
    Series b = a;
    b.rating = 7.0;
    EXPECT_EQ(seriesFingerprint(a), seriesFingerprint(b));
    // The rating goes in as its `numberText` form, "7.0", and an unset text as an empty field. The
    // series id "1" is not in the list: items are matched by key first, so the fingerprint covers
    // the rest.
    EXPECT_EQ(seriesFingerprint(a), itemFingerprint({"", "", "", "0", "7.0", "0"}));
    b.added = a.added.addMicros(1000);
    EXPECT_NE(seriesFingerprint(a), seriesFingerprint(b));
}

TEST(CatalogChanged, ComparesByKeyAndFingerprint) {
    CatalogSnapshot shown;
    shown.liveCategories = {{"1", "News"}, {"2", "Sport"}};
    CatalogSnapshot reordered;
    reordered.liveCategories = {{"2", "Sport"}, {"1", "News"}};
    EXPECT_FALSE(catalogChanged(reordered, shown));
    CatalogSnapshot repeated;
    // Key "1" appears twice. Its last item, "News", equals the shown one, so the earlier "Old"
    // must not count as a change.
    repeated.liveCategories = {{"1", "Old"}, {"2", "Sport"}, {"1", "News"}};
    EXPECT_FALSE(catalogChanged(repeated, shown)) << "a repeated key counts by its last item";
    CatalogSnapshot renamed = shown;
    renamed.liveCategories[1].name = "Sports";
    EXPECT_TRUE(catalogChanged(renamed, shown));
    CatalogSnapshot extraMovie = shown;
    extraMovie.movies.append(Movie{.streamId = "9"});
    EXPECT_TRUE(catalogChanged(extraMovie, shown));
}

// One row of the diff table. `signature` maps a key to the fingerprint stored at the last write,
// and `boxKeys` are the keys that have an entry. The two are given apart because they can
// disagree. `written` is in write order, `changed` is sorted, and `total` counts distinct keys in
// `fresh`.
struct DiffCase {
    const char *name;
    QList<MediaCategory> fresh;
    QMap<QString, QString> signature;
    QStringList boxKeys;
    QStringList written, changed, removed, removedSignatures;
    qsizetype total;
};

TEST(DiffItems, WritesOnlyNewAndChangedAndRemovesWhatIsGone) {
    // The id is left empty here, yet these values match items with ids "1" and "2", because a
    // category's fingerprint does not cover its id.
    const QString news = categoryFingerprint({"", "News"});
    const QString sport = categoryFingerprint({"", "Sport"});
    // An item is skipped only if its signature matches and the box has its key. In the second case
    // "1" is in the box with another fingerprint, so it is written and changed; "3" is written
    // only; "2" leaves both boxes. Removals are worked out for each box on its own: the last case
    // drops "1" and "2" from the items but "1" and "9" from the signatures.
    const std::vector<DiffCase> cases = {
        {"unchanged", {{"1", "News"}, {"2", "Sport"}}, {{"1", news}, {"2", sport}}, {"1", "2"}, {}, {}, {}, {}, 2},
        {"added, changed, removed",
         {{"1", "News!"}, {"3", "Kids"}},
         {{"1", news}, {"2", sport}},
         {"1", "2"},
         {"1", "3"}, {"1"}, {"2"}, {"2"}, 2},
        {"in the box without a signature is changed; a signature without the box entry is new",
         {{"1", "News"}, {"2", "Sport"}},
         {{"2", sport}},
         {"1"},
         {"1", "2"}, {"1"}, {}, {}, 2},
        {"a repeated key counts once and writes its last item",
         {{"1", "Old"}, {"2", "Sport"}, {"1", "News"}},
         {{"2", sport}},
         {"2"},
         {"1"}, {}, {}, {}, 2},
        {"empty list removes everything", {}, {{"1", news}, {"9", sport}}, {"1", "2"}, {}, {}, {"1", "2"}, {"1", "9"}, 0},
    };
    // The catalogue write diffs over views of its two boxes: the same cases, over memory boxes.
    tarn::BoxRegistry registry;
    auto viewsOf = [&](const char *name, const std::vector<std::pair<QString, QString>> &entries) {
        auto box = test::runTask(registry.openBox(name, tarn::BoxValueType::dynamic, {.bytes = QByteArray()}));
        tarn::BoxEntries batch;
        for (const auto &[k, v] : entries) batch.emplace_back(tarn::TarnKey(k), tarn::TarnValue(v));
        test::runTask(box->putAll(std::move(batch)));
        auto views = box->entryViews();
        test::runTask(box->close());  // the views outlive the box
        return views;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<QString, QString>> signature(c.signature.keyValueBegin(), c.signature.keyValueEnd()), box;
        // Every entry gets the same "{}" value, since the expected results depend on keys and
        // signatures only.
        for (const QString &k : c.boxKeys) box.emplace_back(k, "{}");
        const tarn::EntryViews signatureViews = viewsOf("signature", signature);
        const tarn::EntryViews boxViews = viewsOf("items", box);
        auto d = diffItems(c.fresh, categoryKey, categoryFingerprint,
                           [](const MediaCategory &m) { return m.name.utf8().toByteArray(); }, c.signature, c.boxKeys);
        auto v = diffItemViews(c.fresh, [](const MediaCategory &m) { return m.id.utf8(); }, categoryFingerprint,
                               [](const MediaCategory &m) { return m.name.utf8().toByteArray(); }, signatureViews, boxViews);
        EXPECT_EQ(v.toWrite, d.toWrite);
        EXPECT_EQ(v.signatures, d.signatures);
        EXPECT_EQ(v.changedKeys, d.changedKeys);
        EXPECT_EQ(v.removedKeys, d.removedKeys);
        EXPECT_EQ(v.removedSignatureKeys, d.removedSignatureKeys);
        EXPECT_EQ(v.total, d.total);
        EXPECT_EQ(v.order, d.order);
        QStringList written;
        for (const auto &[k, v] : d.toWrite) written.append(k);
        EXPECT_EQ(written, c.written);
        // `signatures` runs parallel to `toWrite`: the entry at an index belongs to the item at
        // that index.
        ASSERT_EQ(d.signatures.size(), d.toWrite.size());
        QStringList changed(d.changedKeys.begin(), d.changedKeys.end());
        // Sorted first, so the expectation does not depend on the order in which changed keys come
        // out.
        changed.sort();
        EXPECT_EQ(changed, c.changed);
        EXPECT_EQ(d.removedKeys, c.removed);
        EXPECT_EQ(d.removedSignatureKeys, c.removedSignatures);
        EXPECT_EQ(d.total, c.total);
    }
    // The table checks keys only, so this looks at the bytes: value and signature must both come
    // from the last item, "News".
    auto last = diffItems(QList<MediaCategory>{{"1", "Old"}, {"1", "News"}}, categoryKey, categoryFingerprint,
                          [](const MediaCategory &m) { return m.name.utf8().toByteArray(); }, {}, {});
    ASSERT_EQ(last.toWrite.size(), 1u);
    EXPECT_EQ(last.toWrite[0].second, "News");
    EXPECT_EQ(last.signatures[0].second, news.toUtf8());
}

}  // namespace
}  // namespace brevlin
