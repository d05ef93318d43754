// The typed value bytes of every kind, the writer's choice of kind, and the reader's bounds.

#include "tests/boxstore/engine/TarnTestUtil.h"

#include "app/boxstore/engine/TarnError.h"

#include <gtest/gtest.h>
#include <cmath>
#include <functional>

namespace brevlin::tarn {
namespace {

using test::decodeValue;
using test::encodeValue;
using test::hex;

// One row serves both directions: `bytes` is hex text for test::hex, compared with what the
// encoder writes and then fed to the decoder. `name` becomes part of the gtest name, so it must be
// unique in the table and hold only letters, digits or underscores.
struct ValueCase {
    const char *name;
    TarnValue value;
    const char *bytes;
};

class ValueBytes : public ::testing::TestWithParam<ValueCase> {};

// Checks a row three ways: encoding, decoding the bare bytes, and indexing a frame that holds
// them. Comparing hex text rather than raw arrays makes a mismatch readable.
TEST_P(ValueBytes, EncodesExactlyAndRoundTrips) {
    const auto &c = GetParam();
    EXPECT_EQ(encodeValue(c.value).toHex(' '), hex(c.bytes).toHex(' '));
    EXPECT_EQ(decodeValue(hex(c.bytes)), c.value);
    // An opened box keeps exactly the value's bytes and decodes them when read.
    KeyIndex index;
    const QByteArray frame = test::frameAround(hex(c.bytes) + "\x7f");  // a stray byte after the value
    // ASSERT, because the lines below dereference index.get(1), the key that frameAround gives its
    // frame.
    ASSERT_EQ(parseFrames(frame.constData(), frame.size(), index, test::builtInTypes(), nullptr), -1);
    // The size must come from walking the value, not from the room left in the frame: for True it
    // is 2, although three bytes stand between key and checksum.
    EXPECT_EQ(index.get(1)->valueSize(), uint32_t(hex(c.bytes).size()));
    EXPECT_EQ(test::valueOf(index.get(1)), c.value);
}

// Each row starts with its type id; text lengths and list counts are 32-bit little-endian. Int 5
// and double 5.0 share the same eight float64 bytes and differ only in id, 01 against 02. Typed
// lists store bare elements, while ListWithNull and Map repeat a type id before each one.
// ObjectList holds its count, a one-byte name length and "bx", then the keys: 00 before a 32-bit
// int, 01 before a one-byte length and text. Date-times are milliseconds as float64, so 1000
// microseconds become 1.0; id 12 adds a UTC byte and id 10 does not.
INSTANTIATE_TEST_SUITE_P(
    Examples, ValueBytes,
    ::testing::Values(
        ValueCase{"Null", TarnValue(), "00"},
        ValueCase{"True", TarnValue(true), "03 01"},
        ValueCase{"False", TarnValue(false), "03 00"},
        ValueCase{"Int", TarnValue(5), "01 00 00 00 00 00 00 14 40"},
        ValueCase{"Double", TarnValue(5.0), "02 00 00 00 00 00 00 14 40"},
        ValueCase{"Text", TarnValue("hi"), "04 02 00 00 00 68 69"},
        ValueCase{"EmptyText", TarnValue(""), "04 00 00 00 00"},
        ValueCase{"Bytes", TarnValue(QByteArray("\x01\xff", 2)), "05 02 00 00 00 01 FF"},
        ValueCase{"IntList", TarnValue(IntList{1, 2}), "06 02 00 00 00 00 00 00 00 00 00 F0 3F 00 00 00 00 00 00 00 40"},
        ValueCase{"DoubleList", TarnValue(DoubleList{1.0}), "07 01 00 00 00 00 00 00 00 00 00 F0 3F"},
        ValueCase{"EmptyDoubleList", TarnValue(DoubleList{}), "07 00 00 00 00"},
        ValueCase{"BoolList", TarnValue(BoolList{true, false}), "08 02 00 00 00 01 00"},
        ValueCase{"TextList", TarnValue(TextList{"a", ""}), "09 02 00 00 00 01 00 00 00 61 00 00 00 00"},
        ValueCase{"ListWithNull", TarnValue(ValueList{1, nullptr}), "0A 02 00 00 00 01 00 00 00 00 00 00 F0 3F 00"},
        ValueCase{"Map", TarnValue(TarnMap{{"a", 1}}), "0B 01 00 00 00 04 01 00 00 00 61 01 00 00 00 00 00 00 F0 3F"},
        ValueCase{"ObjectList", TarnValue(TarnList("bx", {TarnKey(3), TarnKey("k")})),
                  "0C 02 00 00 00 02 62 78 00 03 00 00 00 01 01 6B"},
        ValueCase{"UtcDateTime", TarnValue(DateTime::fromMicros(1000, true)), "12 00 00 00 00 00 00 F0 3F 01"},
        ValueCase{"LocalDateTime", TarnValue(DateTime::fromMicros(1000, false)), "12 00 00 00 00 00 00 F0 3F 00"},
        ValueCase{"PlainDateTime", TarnValue(PlainDateTime{DateTime::fromMicros(1000, false)}), "10 00 00 00 00 00 00 F0 3F"},
        ValueCase{"BigInteger", TarnValue(*BigInteger::parse(u"-12")), "11 03 2D 31 32"}),
    [](const auto &info) { return std::string(info.param.name); });

// The value is beyond a signed 64-bit integer, so it survives only as decimal text. The prefix is
// id 11 and one length byte, 0x14 for 20 characters.
TEST(ValueEncoding, TwentyDigitBigIntegerIsOneByteACharacter) {
    const QString digits = QStringLiteral("12345678901234567890");
    const QByteArray bytes = encodeValue(TarnValue(*BigInteger::parse(digits)));
    EXPECT_EQ(bytes.left(2), hex("11 14"));
    EXPECT_EQ(bytes.mid(2), digits.toLatin1());
}

TEST(ValueEncoding, IntsGoThroughFloat64) {
    // 2^53 + 1 is the first positive integer a float64 cannot hold; it rounds to the even
    // neighbour 2^53, so larger ints may come back changed.
    const int64_t big = (int64_t(1) << 53) + 1;
    EXPECT_EQ(decodeValue(encodeValue(TarnValue(big))).toInt(), int64_t(1) << 53);
    // Truncated toward zero when another writer stored a fraction.
    EXPECT_EQ(decodeValue(hex("01 00 00 00 00 00 00 04 C0")).toInt(), -2);  // -2.5
}

TEST(ValueEncoding, DateTimesKeepMillisecondsRoundedDown) {
    const auto after = DateTime::fromMicros(1'700'000'000'000'000 + 1500, true);
    EXPECT_EQ(decodeValue(encodeValue(TarnValue(after))).dateTime().microsSinceEpoch(), 1'700'000'000'001'000);
    // -1500 microseconds is -1.5 ms. Rounding down gives -2 ms, where cutting toward zero would
    // give -1 ms and make times before 1970 behave unlike later ones.
    const auto before1970 = DateTime::fromMicros(-1500, true);
    EXPECT_EQ(decodeValue(encodeValue(TarnValue(before1970))).dateTime().microsSinceEpoch(), -2000);
}

TEST(ValueEncoding, MapWithRepeatedKeyKeepsFirstPlaceAndLastValue) {
    // The stored count is 3, but "a" occurs twice: first as int 1, then as true after "b". The
    // second one replaces the value in place, leaving "a" first with true and "b" second.
    const TarnValue read = decodeValue(hex("0B 03 00 00 00"
                                           "04 01 00 00 00 61  01 00 00 00 00 00 00 F0 3F"
                                           "04 01 00 00 00 62  00"
                                           "04 01 00 00 00 61  03 01"));
    ASSERT_EQ(read.map().size(), 2u);
    EXPECT_EQ(read.map()[0].key, TarnValue("a"));
    EXPECT_EQ(read.map()[0].value, TarnValue(true));
}

TEST(ValueEncoding, RoundTripOfNestedAndUnicodeValues) {
    // Mixes key kinds in one map and nests lists inside maps. 4'000'000'000 needs more than 32
    // bits yet is exact as a float64.
    const TarnValue value(TarnMap{
        {TarnValue(1), TarnValue(ValueList{TarnValue("ğüş 🎬"), TarnValue(TextList{"é"}), TarnValue(DoubleList{-0.5, 1e300})})},
        {TarnValue("nested"), TarnValue(TarnMap{{TarnValue(true), TarnValue()}})},
        {TarnValue(2.5), TarnValue(IntList{-3, 0, 4'000'000'000LL})},
    });
    EXPECT_EQ(decodeValue(encodeValue(value)), value);
}

struct ReadFailure {
    const char *name;
    const char *bytes;
    const char *message;
};

// `message` is compared in full, so changing the wording of a reader's error means changing its
// row here.
class ValueReadFailure : public ::testing::TestWithParam<ReadFailure> {};

// Reading the value and opening a box whose frame holds it (which checks values without keeping
// them decoded) fail alike.
TEST_P(ValueReadFailure, ThrowsCorrupt) {
    const QByteArray value = hex(GetParam().bytes);
    // frameAround computes a matching checksum, so parseFrames gets past that check and has to
    // fail on the value itself.
    const QByteArray frame = test::frameAround(value);
    KeyIndex index;
    for (const auto &read : std::vector<std::function<void()>>{
             [&] { decodeValue(value); },
             [&] { parseFrames(frame.constData(), frame.size(), index, test::builtInTypes(), nullptr); }}) {
        try {
            read();
            // ADD_FAILURE does not leave the test, so the second way of reading is still tried
            // when the first one fails to throw.
            ADD_FAILURE() << "no error";
        } catch (const TarnError &e) {
            EXPECT_EQ(e.kind(), TarnErrorKind::corrupt);
            EXPECT_EQ(e.message(), QString::fromUtf8(GetParam().message));
        }
    }
}

// The short rows claim more than they hold: BoolListShort counts 3 and has 2 bytes, TextShort
// announces 5 characters and has 1. C0 AF is an overlong form of "/", and ED A0 80 encodes the
// surrogate U+D800; UTF-8 allows neither. ObjectListBadKey has key type 05 after the name "b".
// DateOutOfRange carries infinity and NaNInt a NaN, which have no integer to convert to.
INSTANTIATE_TEST_SUITE_P(
    Table, ValueReadFailure,
    ::testing::Values(
        ReadFailure{"BoolListShort", "08 03 00 00 00 01 00", "Not enough bytes available."},
        ReadFailure{"IntListShort", "06 02 00 00 00 00 00 00 00 00 00 F0 3F", "Not enough bytes available."},
        ReadFailure{"TextShort", "04 05 00 00 00 61", "Not enough bytes available."},
        ReadFailure{"TypeId13", "0D", "Cannot read, unknown typeId: 13. Did you forget to register an adapter?"},
        ReadFailure{"TypeId19", "13", "Cannot read, unknown typeId: 19. Did you forget to register an adapter?"},
        ReadFailure{"BadUtf8", "04 02 00 00 00 C0 AF", "Invalid UTF-8 in a stored text."},
        ReadFailure{"EncodedSurrogate", "04 03 00 00 00 ED A0 80", "Invalid UTF-8 in a stored text."},
        ReadFailure{"BigIntNotANumber", "11 02 31 78", "Could not parse BigInt"},
        ReadFailure{"ObjectListBadKey", "0C 01 00 00 00 01 62 05", "Unsupported key type. Frame might be corrupted."},
        ReadFailure{"DateOutOfRange", "12 00 00 00 00 00 00 F0 7F 01",
                    "RangeError (millisecondsSinceEpoch): Invalid value: Not in inclusive range "
                    "-8640000000000000..8640000000000000: inf"},
        ReadFailure{"NaNInt", "01 00 00 00 00 00 00 F8 7F", "Cannot read nan as an int."}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ValueEncoding, KindsWithoutAnAdapterAreRefusedByName) {
    const TypeRegistry empty(false);
    FrameWriter writer(empty);
    try {
        writer.writeValue(TarnValue(DateTime::fromMicros(0)));
        FAIL();
    } catch (const TarnError &e) {
        EXPECT_EQ(e.message(), "Cannot write, unknown type: DateTime. Did you forget to register an adapter?");
    }
    // A plain date-time falls back to the date-time adapter when its own is missing.
    TypeRegistry utcOnly(false);
    // 18 is 0x12, the id of the date-time rows above; a plain date-time's own id is 0x10, which
    // this registry lacks.
    utcOnly.registerAdapter(18, test::builtInTypes().findAdapterForId(18)->adapter);
    FrameWriter fallback(utcOnly);
    fallback.writeValue(TarnValue(PlainDateTime{DateTime::fromMicros(0, false)}));
    EXPECT_EQ(uint8_t(fallback.data()[0]), 18);
}

// Both lengths are stored in one byte, so 255 is the largest that fits and 256 is the first that
// must be refused rather than wrapped to 0.
TEST(ValueEncoding, OverlongCountsAreRefused) {
    FrameWriter writer(test::builtInTypes());
    EXPECT_THROW(writer.writeValue(TarnValue(*BigInteger::parse(QString(256, u'7')))), TarnError);
    EXPECT_THROW(writer.writeValue(TarnValue(TarnList(QString(256, u'b'), {}))), TarnError);
}

TEST(ValueEncoding, WriterGrowsToPowersOfTwo) {
    FrameWriter writer(test::builtInTypes(), 16);
    writer.writeRaw("0123456789", 10);
    writer.ensureCapacity(10);  // 2 * (10 + 10) = 40 -> 64
    EXPECT_EQ(writer.capacity(), 64);
    // toBytes gives the 10 bytes written, not the 64 of capacity, and growing must have carried
    // them over.
    EXPECT_EQ(writer.toBytes(), QByteArray("0123456789"));
}

}  // namespace
}  // namespace brevlin::tarn
