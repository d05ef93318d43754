/*
 * Checks the text and optional types of the record layer: that a text reads, compares and hashes
 * the same whichever way it was built, and that it stays valid after whatever it was built from is
 * gone. The first tests run samples through one helper that builds each text in several forms,
 * then compare the results with Qt's own decoding. Later ones end the life of a source, an arena
 * or a raw buffer before reading, so a text without its own hold on the bytes would show. The last
 * tests cover optional wrappers, where absence must stay distinct from an empty text and from
 * zero.
 */
#include "app/records/ContentRecords.h"

#include <gtest/gtest.h>

#include <limits>

using namespace brevlin;

namespace {

const QString kLong = QStringLiteral("a long text of more than fifteen bytes");

// The same content reached through each form: inline, owned block, slice of a source, a block
// of an arena; the source and the arena are gone before the texts are read.
std::vector<std::pair<const char *, Text>> everyForm(const QByteArray &utf8) {
    // The markers put foreign bytes on both sides, so a slice that starts or ends one byte off
    // picks up a bracket and fails the comparison.
    const TextSource source(QByteArray("<<") + utf8 + ">>");
    TextArena arena;
    std::vector<std::pair<const char *, Text>> forms{
        {"from QString", Text(QString::fromUtf8(utf8))},
        {"from UTF-8", Text::fromUtf8(utf8)},
        {"slice", source.slice(source.bytes().sliced(2, utf8.size()))},
        {"arena", arena.copyOf(Text::fromUtf8(utf8).utf8())}};  // an arena takes checked bytes
    // Fifteen bytes is the longest text taken this way. The sixteen bytes of padding keep a
    // sixteen-byte read inside the array even for an empty text, and since 0xff never occurs in
    // valid UTF-8, a single padding byte taken by mistake changes the result.
    if (utf8.size() <= 15) {
        const QByteArray padded = utf8 + QByteArray(16, '\xff');  // what lies past it is never taken
        forms.emplace_back("short, read past its end", Text::shortFromPadded(padded.constData(), utf8.size()));
    }
    return forms;
}

}  // namespace

TEST(Text, EveryFormHoldsTheSameText) {
    // The lengths 0, 7, 8, 15 and 16 sit on the edges of the short form: the 15-byte sample still
    // gets the padded variant, the 16-byte one does not.
    const QByteArray samples[] = {"", "seven b", "8 bytes!", "fifteen bytes!!", "sixteen bytes!!!", "Caf\xc3\xa9 M\xc3\xbcnchen \xc4\xb0stanbul",
                                  "\xf0\x9f\x93\xba emoji beyond the basic plane"};
    for (const QByteArray &utf8 : samples) {
        const QString expected = QString::fromUtf8(utf8);
        for (const auto &[form, t] : everyForm(utf8)) {
            SCOPED_TRACE(std::string(form) + ": " + utf8.toStdString());
            EXPECT_EQ(t.utf8(), QByteArrayView(utf8));
            EXPECT_EQ(t.toString(), expected);
            EXPECT_EQ(t, expected);
            EXPECT_EQ(expected, t);
            EXPECT_EQ(t, Text(expected));
            // Equal texts have to hash alike across forms, or a hash lookup with a key built from
            // a QString would miss an entry stored as a slice.
            EXPECT_EQ(qHash(t), qHash(Text(expected)));
            EXPECT_EQ(t.isEmpty(), utf8.isEmpty());
        }
    }
}

TEST(Text, ComparesWithQStringByCharacters) {
    // U+00E9 is one UTF-16 unit but two UTF-8 bytes, so equal lengths in one encoding prove
    // nothing: the accented word has 4 units and 5 bytes against 4 and 4. In the last row the
    // texts differ only in the final byte of their UTF-8 form.
    const struct {
        QString a, b;
        bool equal;
    } cases[] = {
        {QStringLiteral("abc"), QStringLiteral("abd"), false},
        {QStringLiteral("abc"), QStringLiteral("abcd"), false},
        {QStringLiteral("caf\u00e9"), QStringLiteral("cafe"), false},    // same length in UTF-16 only
        {QStringLiteral("caf\u00e9"), QStringLiteral("caf\u00e9"), true},
        {QStringLiteral("\u00e9\u00e9"), QStringLiteral("abcd"), false},  // same length in UTF-8 only
        {kLong + QChar(0x4e2d), kLong + QChar(0x4e2d), true},
        {kLong + QChar(0x4e2d), kLong + QChar(0x4e2e), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.a.toStdString() + " vs " + c.b.toStdString());
        EXPECT_EQ(Text(c.a) == c.b, c.equal);
        EXPECT_EQ(Text(c.a) == Text(c.b), c.equal);
    }
    EXPECT_TRUE(Text("abc") == "abc");
    EXPECT_FALSE(Text("abc") == "ab");
}

TEST(Text, MalformedUtf8BecomesReplacementCharacters) {
    const QByteArray bad = "bad \xff byte and a cut \xc3";  // long enough to be a slice
    const QString decoded = QString::fromUtf8(bad);
    // Guards the expectation itself: without a replacement character in it, the comparisons below
    // would prove nothing about malformed input.
    ASSERT_TRUE(decoded.contains(QChar(0xFFFD)));
    for (const auto &[form, t] : everyForm(bad)) {
        SCOPED_TRACE(form);
        EXPECT_TRUE(t.utf8().isValidUtf8());
        EXPECT_EQ(t, decoded);
    }
    // One byte is short enough for the padded form too. The padding is also 0xff, so reading one
    // byte too many would give a second replacement character.
    const QByteArray shortBad = "\xff";
    for (const auto &[form, t] : everyForm(shortBad)) {
        SCOPED_TRACE(form);
        EXPECT_EQ(t.toString(), QString(QChar(0xFFFD)));
    }
    // A lone surrogate cannot be written as UTF-8 either.
    EXPECT_EQ(Text(QString(QChar(0xD800)) + kLong).toString(), QString(QChar(0xFFFD)) + kLong);
}

TEST(Text, SlicesKeepTheirBufferAliveAndCopiesShareIt) {
    Text slice;
    {
        QByteArray bytes = "#EXTINF:-1,A channel with a long enough name\n";
        const TextSource source(bytes);
        // The prefix up to and including the comma is 11 bytes and the name is 33, which leaves
        // the final newline out.
        slice = source.slice(source.bytes().sliced(11, 33));
        bytes.fill('x');  // the source holds its own reference: a detached copy changes nothing
    }
    Text copy = slice;
    Text moved = std::move(copy);
    // With the source gone and the copy moved from, this leaves one text holding the buffer, so
    // the next check fails if a reference was lost on the way.
    slice = Text();
    EXPECT_EQ(moved, QStringLiteral("A channel with a long enough name"));
    EXPECT_TRUE(copy.isEmpty());  // NOLINT: moved-from texts are empty
    moved = moved;                // self-assignment keeps the reference
    EXPECT_EQ(moved.size(), 33);
}

TEST(Text, ArenaTextsOutliveTheArenaAndEachOther) {
    // Enough texts of every size to fill several blocks, some past the size an arena packs.
    std::vector<QByteArray> expected;
    std::vector<Text> texts;
    {
        TextArena arena;
        for (int i = 0; i < 3000; ++i) {
            // Lengths before the number run from 1 to 1500, and the number makes each entry
            // distinct: 0 gives "a0", 1 gives 38 times "b" and then "1". A text pointing at a
            // neighbour's bytes therefore cannot pass.
            expected.push_back(QByteArray(1 + (i * 37) % 1500, char('a' + i % 26)) + QByteArray::number(i));
            texts.push_back(arena.copyOf(expected.back()));
        }
    }
    // Dropping every other text frees nothing its neighbours in a block still use.
    for (size_t i = 0; i < texts.size(); i += 2) texts[i] = Text();
    for (size_t i = 1; i < texts.size(); i += 2) {
        SCOPED_TRACE(i);
        ASSERT_EQ(texts[i].utf8(), QByteArrayView(expected[i]));
    }
}

TEST(Text, ASourceOverRawDataCopiesIt) {
    char buffer[] = "raw bytes that the caller will overwrite";
    Text slice;
    {
        // fromRawData only points at the caller's array, so the later overwrite would show through
        // unless the source made its own copy. The minus one leaves out the terminating zero.
        const TextSource source(QByteArray::fromRawData(buffer, sizeof buffer - 1));
        slice = source.slice(source.bytes().first(20));
    }
    std::fill(std::begin(buffer), std::end(buffer), 'x');
    EXPECT_EQ(slice, QStringLiteral("raw bytes that the c"));
}

TEST(OptionalText, AbsentIsNotEmpty) {
    const OptionalText absent, empty{Text()}, some{"value"};
    EXPECT_FALSE(absent.has_value());
    EXPECT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->isEmpty());
    EXPECT_NE(absent, empty);
    EXPECT_EQ(absent, std::nullopt);
    EXPECT_NE(empty, std::nullopt);
    EXPECT_EQ(absent, std::optional<QString>());
    EXPECT_NE(empty, std::optional<QString>());
    // A null QString inside an engaged optional still counts as a value, and equals the empty
    // text.
    EXPECT_EQ(empty, std::optional<QString>(QString()));
    EXPECT_EQ(some, std::optional<QString>(QStringLiteral("value")));
    EXPECT_EQ(OptionalText(std::optional<QString>()), absent);
    EXPECT_EQ(absent.value_or("fallback"), "fallback");
    EXPECT_EQ(some.value_or("fallback"), "value");
    EXPECT_EQ(absent.toOptionalString(), std::nullopt);
    EXPECT_EQ(some.toOptionalString(), QStringLiteral("value"));
    OptionalText reset = some;
    reset = std::nullopt;
    EXPECT_EQ(reset, absent);
    OptionalText copied = some;
    copied = absent;
    EXPECT_FALSE(copied.has_value());
    OptionalText moved = std::move(copied);
    EXPECT_FALSE(moved.has_value());
    // The empty text read out of an absent one is an ordinary text.
    const Text fromAbsent = *absent;
    EXPECT_TRUE(OptionalText(fromAbsent).has_value());
}

TEST(OptionalBox, SharesOnCopyAndComparesByValue) {
    static_assert(sizeof(OptionalBox<TvProgrammeInfo>) == 8);
    const OptionalBox<Text> a{Text(kLong)}, b{Text(kLong)}, none;
    OptionalBox<Text> copy = a;
    // The same address shows that a copy shares the stored value, while a and b, built separately,
    // are equal only by content.
    EXPECT_EQ(&*copy, &*a);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, none);
    EXPECT_EQ(none, std::nullopt);
    EXPECT_EQ(none, std::optional<Text>());
    EXPECT_NE(a, std::optional<Text>());
    EXPECT_EQ(a, kLong);
    EXPECT_EQ(OptionalBox<qint64>(std::optional<qint64>()), std::nullopt);
    EXPECT_EQ(none.value_or("x"), "x");
    copy = none;
    EXPECT_FALSE(copy.has_value());
    EXPECT_TRUE(a.has_value());
}

TEST(OptionalBox, IntegersKeepTheirWholeRange) {
    static_assert(sizeof(OptionalBox<qint64>) == 8);
    // Eight bytes cannot hold all 2^64 integers and absence as well, so values need different
    // handling somewhere in the range. The list steps over the limits of a 63-bit signed number,
    // 2^62 - 1 and -2^62, by one on each side and adds both ends of the type.
    const qint64 values[] = {0, 1, -1, 7, (qint64(1) << 62) - 1, -(qint64(1) << 62), qint64(1) << 62,
                             -(qint64(1) << 62) - 1, std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()};
    for (const qint64 v : values) {
        SCOPED_TRACE(v);
        const OptionalBox<qint64> box(v);
        OptionalBox<qint64> copy = box;
        OptionalBox<qint64> assigned;
        assigned = copy;
        const OptionalBox<qint64> moved = std::move(copy);
        EXPECT_TRUE(box.has_value());
        EXPECT_EQ(*box, v);
        EXPECT_EQ(assigned, box);
        EXPECT_EQ(moved, std::optional<qint64>(v));
        EXPECT_NE(box, std::nullopt);
    }
    const OptionalBox<qint64> none;
    EXPECT_EQ(none, std::nullopt);
    EXPECT_EQ(none.value_or(5), 5);
    EXPECT_NE(none, OptionalBox<qint64>(0)) << "zero is a value, not absence";
}
