// The frame bytes, the checksum and the reader's walk over whole and damaged images.

#include "tests/boxstore/engine/TarnTestUtil.h"

#include "app/boxstore/engine/Crc32.h"
#include "app/boxstore/engine/KeyIndex.h"
#include "app/boxstore/engine/TarnError.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace brevlin::tarn {
namespace {

using test::encodeFrame;
using test::hex;

// One known frame in both forms: `frame` as the program holds it, and `bytes` as the hex text it
// must encode to, with bars between length, key, value and checksum.
struct FrameCase {
    const char *name;
    FramePtr frame;
    const char *bytes;
};

class FrameBytes : public ::testing::TestWithParam<FrameCase> {};

// Checks both directions against the written-out bytes. The reader is fed `expected`, not the
// encoder's output, so a mistake shared by writer and reader cannot cancel itself out.
TEST_P(FrameBytes, EncodesExactlyAndReadsBack) {
    const FrameCase &c = GetParam();
    const QByteArray expected = hex(c.bytes);
    EXPECT_EQ(encodeFrame(*c.frame).toHex(' '), expected.toHex(' '));

    FrameReader reader(expected.constData(), expected.size(), test::builtInTypes());
    auto read = reader.readFrame(nullptr, 0);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->key, c.frame->key);
    EXPECT_EQ(read->deleted, c.frame->deleted);
    EXPECT_EQ(read->value, c.frame->value);
    EXPECT_EQ(read->length, uint32_t(expected.size()));
}

// The leading length counts the whole frame, itself and the checksum included: IntKeyTrue is 4 + 5
// (key) + 2 (value) + 4 = 15, or 0F. A text key carries a one-byte length, a text value a
// four-byte one. A deletion has no value part at all, so 4 + 3 + 4 = 11. The integer value 5 is
// stored as an eight-byte double, while the integer key 7 takes four bytes.
INSTANTIATE_TEST_SUITE_P(
    Examples, FrameBytes,
    ::testing::Values(
        FrameCase{"IntKeyTrue", Frame::make(1, true), "0F 00 00 00 | 00 01 00 00 00 | 03 01 | DA F5 09 6F"},
        FrameCase{"TextKeyText", Frame::make("a", "hi"), "12 00 00 00 | 01 01 61 | 04 02 00 00 00 68 69 | 15 E3 52 92"},
        FrameCase{"Deletion", Frame::deletion("a"), "0B 00 00 00 | 01 01 61 | 3C 81 07 BD"},
        FrameCase{"IntAsFloat64", Frame::make(7, 5),
                  "16 00 00 00 | 00 07 00 00 00 | 01 00 00 00 00 00 00 14 40 | 0E AB BE 75"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Crc32, MatchesZlibAndContinues) {
    EXPECT_EQ(crc32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(crc32("", 0), 0u);
    const QByteArray text = "The quick brown fox jumps over the lazy dog, twice: the quick brown fox.";
    // The checksum of the head is passed in as the start for the tail, and the result must equal
    // that of the whole text. The first and last splits leave one of the two pieces empty.
    for (int split : {0, 1, 7, 8, 9, 33, int(text.size())})
        EXPECT_EQ(crc32(text.constData() + split, size_t(text.size() - split), crc32(text.constData(), size_t(split))),
                  crc32(text.constData(), size_t(text.size())));
}

// Long runs take the carry-less folding path where the processor has one; every length around its
// 16- and 64-byte steps, at unaligned starts and from a running checksum, must agree with zlib.
TEST(Crc32, AgreesWithZlibAcrossFoldingSteps) {
    // Must hold the largest offset plus the largest length used below, 5 + 1093 = 1098 bytes.
    QByteArray data(1100, Qt::Uninitialized);
    for (int i = 0; i < data.size(); ++i) data[i] = char((i * 131 + 17) ^ (i >> 3));
    const auto bytes = reinterpret_cast<const Bytef *>(data.constData());
    for (uint32_t start : {0u, 0xFFFFFFFFu, 0x12345678u})
        for (int offset : {0, 1, 5})
            for (int length : {4, 12, 15, 16, 63, 64, 65, 76, 79, 80, 127, 128, 129, 200, 220, 1024, 1093})
                ASSERT_EQ(crc32(data.constData() + offset, size_t(length), start), ::crc32(start, bytes + offset, uInt(length)))
                    << "length " << length << " at " << offset << " from " << start;
}

// Three frames: 1 -> true, "a" -> "hi", then "a" deleted.
QByteArray threeFrames() {
    return hex("0F 00 00 00 00 01 00 00 00 03 01 DA F5 09 6F"
               "12 00 00 00 01 01 61 04 02 00 00 00 68 69 15 E3 52 92"
               "0B 00 00 00 01 01 61 3C 81 07 BD");
}

// Gives the offset of the first frame that does not verify, or -1 when the image was read to its
// end. Frames before that offset are already in `index`.
int64_t walk(const QByteArray &image, KeyIndex &index) {
    return parseFrames(image.constData(), image.size(), index, test::builtInTypes(), nullptr);
}

TEST(ParseFrames, EmptyImageIsAnEmptyBox) {
    KeyIndex index;
    EXPECT_EQ(walk({}, index), -1);
    EXPECT_EQ(index.length(), 0);
}

TEST(ParseFrames, AppliesFramesInOrderAndCountsObsoleteOnes) {
    KeyIndex index;
    EXPECT_EQ(walk(threeFrames(), index), -1);
    EXPECT_EQ(index.length(), 1);
    EXPECT_EQ(test::valueOf(index.get(1)), TarnValue(true));
    // The obsolete frame counted here is the earlier "a" -> "hi".
    EXPECT_EQ(index.deletedCount(), 1);  // the deletion removed "a"; the deletion frame itself is not counted

    KeyIndex twice;
    const QByteArray again = encodeFrame(*Frame::make("k", 1)) + encodeFrame(*Frame::make("k", 2)) +
                             encodeFrame(*Frame::deletion("absent"));
    EXPECT_EQ(walk(again, twice), -1);
    EXPECT_EQ(test::valueOf(twice.get("k")), TarnValue(2));
    // The index points at the later frame. The first one takes 4 + 3 + 9 + 4 = 20 bytes, so the
    // second starts at 20.
    EXPECT_EQ(twice.get("k")->offset(), encodeFrame(*Frame::make("k", 1)).size());
    // Only the overwritten first "k" counts; deleting a key that was never there adds nothing.
    EXPECT_EQ(twice.deletedCount(), 1);
}

struct Damage {
    const char *name;
    std::function<QByteArray(QByteArray)> apply;
    // Where the failing frame starts, not where the damage is: flipping byte 28 gives 15, because
    // that byte lies in the frame spanning 15 to 32.
    int64_t badOffset;  // -1: read through
};

class DamagedImage : public ::testing::TestWithParam<Damage> {};

// The same file parsed while another thread reads it in pieces.
int64_t walkWhileReading(test::BytesFile &file, KeyIndex &index, int64_t piece) {
    return readAndParseFramesOnThreads(file, index, test::builtInTypes(), nullptr, 2, 1, piece).bad;
}

TEST_P(DamagedImage, StopsAtTheFirstBadFrame) {
    const QByteArray image = GetParam().apply(threeFrames());
    KeyIndex index;
    EXPECT_EQ(walk(image, index), GetParam().badOffset);
    // Pieces of 1 and 3 bytes split even the four-byte length field between reads, 16 ends just
    // past the first frame, and 100 is more than any image in the table. The result must not
    // depend on the piece size.
    for (const int64_t piece : {1, 3, 16, 100}) {
        KeyIndex read;
        test::BytesFile file(image);
        EXPECT_EQ(walkWhileReading(file, read, piece), GetParam().badOffset) << piece << " bytes at a time";
        EXPECT_EQ(read.length(), index.length());
    }
}

// A file that gives fewer bytes than its size said ends where its bytes do; one whose read fails
// fails the opening instead of being cut at the frame it could not read.
TEST(ParseFramesWhileReading, AShortFileEndsWhereItsBytesDoAndAFailedReadFails) {
    const QByteArray image = threeFrames();
    // Cut to 40 bytes, the file ends inside the third frame, so 33 is reported. Cut to 33 it ends
    // exactly between two frames, which looks the same as a complete, shorter box and gives -1.
    for (const auto &[bytes, bad] : {std::pair{image, int64_t(-1)}, {image.left(40), int64_t(33)}, {image.left(33), int64_t(-1)}}) {
        KeyIndex index;
        test::BytesFile file(bytes, -1, image.size() + 100);
        EXPECT_EQ(walkWhileReading(file, index, 5), bad) << bytes.size();
    }
    // Failures in the first frame, in the middle one and at the very last byte.
    for (const int64_t failAt : {0, 20, 43}) {
        KeyIndex index;
        test::BytesFile file(image, failAt);
        try {
            walkWhileReading(file, index, 5);
            FAIL() << "no error at " << failAt;
        } catch (const TarnError &e) {
            EXPECT_EQ(e.message(), "read failed");
        }
    }
}

// Frames start at 0, 15 and 33; the image is 44 bytes long.
INSTANTIATE_TEST_SUITE_P(
    Table, DamagedImage,
    ::testing::Values(
        Damage{"OneStrayByte", [](QByteArray b) { return b + "\x01"; }, 44},
        Damage{"ThreeStrayBytes", [](QByteArray b) { return b + QByteArray("\x01\x02\x03", 3); }, 44},
        Damage{"CutInsideFrameHeader", [](QByteArray b) { return b.left(17); }, 15},
        Damage{"CutInsideValue", [](QByteArray b) { return b.left(27); }, 15},
        Damage{"CutInsideChecksum", [](QByteArray b) { return b.left(42); }, 33},
        Damage{"LengthOfSeven", [](QByteArray b) { b[15] = 7; return b; }, 15},
        Damage{"LengthPastTheEnd", [](QByteArray b) { b[33] = 0x40; return b; }, 33},
        Damage{"FlippedValueByte", [](QByteArray b) { b[28] = char(b[28] ^ 0x20); return b; }, 15},
        Damage{"FlippedChecksum", [](QByteArray b) { b[14] = char(b[14] ^ 1); return b; }, 0},
        Damage{"IntactFramesAfterDamageAreNotRead", [](QByteArray b) { b[20] = 'x'; return b; }, 15}),
    [](const auto &info) { return std::string(info.param.name); });

// Rewrites the checksum of a frame so that only its contents are wrong.
QByteArray resealed(QByteArray frame) {
    // The checksum covers everything before its own four bytes, the length field included.
    const uint32_t crc = crc32(frame.constData(), size_t(frame.size() - 4));
    std::memcpy(frame.data() + frame.size() - 4, &crc, 4);
    return frame;
}

struct BadContents {
    const char *name;
    const char *bytes;  // a frame whose checksum is recomputed before reading
    const char *message;
};

class ChecksumMatchesButContentsBad : public ::testing::TestWithParam<BadContents> {};

// Complements the damaged images above: a checksum that fails ends the walk with an offset, but
// one that matches over undecodable contents throws `corrupt`, so the caller does not mistake it
// for a torn end of file.
TEST_P(ChecksumMatchesButContentsBad, ThrowsInsteadOfStopping) {
    const QByteArray image = resealed(hex(GetParam().bytes));
    KeyIndex index;
    try {
        walk(image, index);
        FAIL() << "no error";
    } catch (const TarnError &e) {
        EXPECT_EQ(e.kind(), TarnErrorKind::corrupt);
        EXPECT_EQ(e.message(), QString::fromUtf8(GetParam().message));
    }
}

// Each length field is right, so only the contents can fail. TextKeyPastTheFrame claims 9 key
// bytes where 1 is left before the checksum; in MalformedUtf8Key, C3 opens a two-byte character
// that 28 cannot continue.
INSTANTIATE_TEST_SUITE_P(
    Table, ChecksumMatchesButContentsBad,
    ::testing::Values(
        BadContents{"KeyTypeTwo", "0F 00 00 00 | 02 01 00 00 00 | 03 01 | 00 00 00 00",
                    "Unsupported key type. Frame might be corrupted."},
        BadContents{"TextKeyPastTheFrame", "0B 00 00 00 | 01 09 61 | 00 00 00 00", "Not enough bytes available."},
        BadContents{"MalformedUtf8Key", "0C 00 00 00 | 01 02 C3 28 | 00 00 00 00", "Invalid UTF-8 in a stored text."},
        BadContents{"UnknownTypeId", "0E 00 00 00 | 00 01 00 00 00 | 0D | 00 00 00 00",
                    "Cannot read, unknown typeId: 13. Did you forget to register an adapter?"},
        BadContents{"TextPastTheFrame", "13 00 00 00 | 00 01 00 00 00 | 04 09 00 00 00 61 | 00 00 00 00",
                    "Not enough bytes available."}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(FrameText, DiagnosticForms) {
    Frame f = *Frame::make("a", "hi");
    // Set by hand because the text form prints them and this frame was never written or read.
    f.length = 18;
    f.offset = 0;
    EXPECT_EQ(f.toString(), "Frame(key: a, value: hi, length: 18, offset: 0)");
    Frame d = *Frame::deletion(3);
    d.length = 13;
    EXPECT_EQ(d.toString(), "Frame.deleted(key: 3, length: 13)");
}

// An integer key has four unsigned bytes and a text key's length one byte. Cut to fit, -1 would
// become 0xFFFFFFFF, 0x100000000 would become 0 and a length of 256 would become 0, each passing
// for a different key.
TEST(FrameKeys, OutOfRangeKeysAreRefusedBeforeAFrameIsWritten) {
    FrameWriter writer(test::builtInTypes());
    for (const TarnKey &key : {TarnKey(int64_t(-1)), TarnKey(int64_t(0x100000000LL)), TarnKey(QString(256, u'k'))}) {
        EXPECT_THROW(writer.writeFrame(*Frame::make(key, 1), nullptr), TarnError);
    }
    // The largest values that still fit, 0xFFFFFFFF and 255 characters of one byte each, must be
    // accepted.
    EXPECT_NO_THROW(writer.writeFrame(*Frame::make(TarnKey(int64_t(0xFFFFFFFFLL)), 1), nullptr));
    EXPECT_NO_THROW(writer.writeFrame(*Frame::make(TarnKey(QString(255, u'k')), 1), nullptr));
}

}  // namespace
}  // namespace brevlin::tarn
