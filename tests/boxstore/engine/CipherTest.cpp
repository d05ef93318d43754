// AES-256-CBC values inside frames, the key's checksum seed and the key checks.

#include "tests/boxstore/engine/TarnTestUtil.h"

#include "app/boxstore/engine/Crc32.h"
#include "app/boxstore/engine/FileSystem.h"
#include "app/boxstore/engine/KeyIndex.h"
#include "app/boxstore/engine/TarnError.h"

#include <QCryptographicHash>
#include <functional>
#include <ostream>
#include <tuple>
#include <gtest/gtest.h>
#include <openssl/evp.h>

namespace brevlin::tarn {
namespace {

QByteArray key(char fill = 7) { return QByteArray(32, fill); }

TEST(BoxCipherKey, RefusesKeysOfTheWrongShape) {
    for (const auto &bad : {QByteArray(31, 1), QByteArray(33, 1), QByteArray()}) {
        try {
            BoxCipher::create(bad);
            FAIL();
        } catch (const TarnError &e) {
            EXPECT_EQ(e.kind(), TarnErrorKind::argument);
            EXPECT_EQ(e.message(), "The encryption key has to be a 32 byte (256 bit) array.");
        }
    }
    std::vector<int> elements(32, 1);
    elements[5] = 256;
    EXPECT_THROW(BoxCipher::create(elements), TarnError);
    elements[5] = 255;
    EXPECT_NO_THROW(BoxCipher::create(elements));
}

TEST(BoxCipherFrames, SizesFollowThePadding) {
    auto cipher = BoxCipher::create(key());
    // true is 2 bytes typed: IV + one block; a 16-byte typed value gets a whole block of padding.
    const QByteArray small = test::encodeFrame(*Frame::make(1, true), cipher.get());
    EXPECT_EQ(small.size(), 4 + 5 + 16 + 16 + 4);
    const QByteArray sixteen = test::encodeFrame(*Frame::make(1, QString(11, u'x')), cipher.get());  // 1 + 4 + 11
    EXPECT_EQ(sixteen.size(), 4 + 5 + 16 + 32 + 4);
}

TEST(BoxCipherFrames, ChecksumStartsFromTheKeyDigest) {
    auto cipher = BoxCipher::create(key());
    const QByteArray digest = QCryptographicHash::hash(key(), QCryptographicHash::Sha256);
    EXPECT_EQ(cipher->keyCrc(), crc32(digest.constData(), 32));
    const QByteArray frame = test::encodeFrame(*Frame::make("k", "secret"), cipher.get());
    uint32_t stored;
    std::memcpy(&stored, frame.constData() + frame.size() - 4, 4);
    EXPECT_EQ(stored, crc32((digest + frame.left(frame.size() - 4)).constData(), size_t(32 + frame.size() - 4)));
}

TEST(BoxCipherFrames, SameValueTwiceDiffersOnDiskAndDecryptsAlike) {
    auto cipher = BoxCipher::create(key());
    const QByteArray a = test::encodeFrame(*Frame::make("k", "same"), cipher.get());
    const QByteArray b = test::encodeFrame(*Frame::make("k", "same"), cipher.get());
    EXPECT_NE(a, b);
    EXPECT_EQ(a.left(7), b.left(7));  // length and key stay in clear
    for (const QByteArray &frame : {a, b}) {
        FrameReader reader(frame.constData(), frame.size(), test::builtInTypes());
        EXPECT_EQ(reader.readFrame(cipher.get(), 0)->value, TarnValue("same"));
    }
}

// One cipher encrypts every value of a box, one after another: each value must be standard
// AES-CBC under its own IV whatever came before it, short, whole-block or longer.
TEST(BoxCipherFrames, CiphertextIsStandardAesCbc) {
    auto cipher = BoxCipher::create(key());
    const QByteArray k = key();
    for (const int length : {13, 0, 11, 27, 5, 60, 1, 100, 2}) {
        const QByteArray typed = test::encodeValue(TarnValue(QString(length, QChar(u'a' + length % 26))));
        QByteArray out(int(BoxCipher::encryptedSize(typed.size())), Qt::Uninitialized);
        ASSERT_EQ(cipher->encrypt(typed.constData(), typed.size(), out.data()), out.size());
        // Decrypt independently with OpenSSL's one-shot interface.
        EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
        QByteArray plain(out.size(), Qt::Uninitialized);
        int n = 0, tail = 0;
        EVP_DecryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, reinterpret_cast<const uchar *>(k.constData()),
                           reinterpret_cast<const uchar *>(out.constData()));
        EVP_DecryptUpdate(ctx, reinterpret_cast<uchar *>(plain.data()), &n, reinterpret_cast<const uchar *>(out.constData() + 16),
                          out.size() - 16);
        ASSERT_EQ(EVP_DecryptFinal_ex(ctx, reinterpret_cast<uchar *>(plain.data()) + n, &tail), 1) << typed.size() << " bytes";
        EVP_CIPHER_CTX_free(ctx);
        EXPECT_EQ(plain.left(n + tail), typed) << typed.size() << " bytes";
    }
}

TEST(BoxCipherFrames, OtherKeyOrNoKeyFailsTheChecksumNotTheDecryption) {
    auto cipher = BoxCipher::create(key(1));
    auto other = BoxCipher::create(key(2));
    const QByteArray encrypted = test::encodeFrame(*Frame::make("k", "v"), cipher.get());
    const QByteArray plain = test::encodeFrame(*Frame::make("k", "v"));
    for (auto [image, reading] : {std::pair{encrypted, other.get()}, std::pair{encrypted, (BoxCipher *)nullptr},
                                  std::pair{plain, cipher.get()}}) {
        KeyIndex index;
        EXPECT_EQ(parseFrames(image.constData(), image.size(), index, test::builtInTypes(), reading), 0);
    }
}

// AES-256-CBC without padding through OpenSSL's own CBC mode: IV then ciphertext.
QByteArray cbcWithoutPadding(const QByteArray &plain, const QByteArray &iv) {
    const QByteArray k = key();
    QByteArray out(plain.size(), Qt::Uninitialized);
    int n = 0;
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, reinterpret_cast<const uchar *>(k.constData()),
                       reinterpret_cast<const uchar *>(iv.constData()));
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_EncryptUpdate(ctx, reinterpret_cast<uchar *>(out.data()), &n, reinterpret_cast<const uchar *>(plain.constData()),
                      int(plain.size()));
    EVP_CIPHER_CTX_free(ctx);
    return iv + out;
}

// Into a room of its own and in place, over the IV: a value of three blocks, and values around
// and across the runs of blocks that the in-place form deciphers at a time.
TEST(BoxCipherFrames, DecryptsStandardAesCbcOfSeveralBlocks) {
    auto cipher = BoxCipher::create(key());
    for (int chars : {40, 1010, 1011, 1020, 3000}) {
        SCOPED_TRACE(chars);
        QString text(chars, u'z');
        for (int i = 0; i < chars; i += 7) text[i] = QChar(u'a' + i % 26);
        const QByteArray typed = test::encodeValue(TarnValue(text));  // 40 chars: 45 bytes, three blocks
        const int pad = 16 - int(typed.size() % 16);
        const QByteArray in = cbcWithoutPadding(typed + QByteArray(pad, char(pad)), QByteArray(16, 9));
        QByteArray out(in.size(), Qt::Uninitialized);
        ASSERT_EQ(cipher->decrypt(in.constData(), in.size(), out.data()), typed.size());
        EXPECT_EQ(out.left(typed.size()), typed);
        QByteArray inPlace = in;
        ASSERT_EQ(cipher->decryptInPlace(inPlace.data(), inPlace.size()), typed.size());
        EXPECT_EQ(inPlace.left(typed.size()), typed);
    }
}

struct BadPad {
    const char *name;
    QByteArray lastBlock;  // the last plaintext block, padding included
};

class BadPadding : public ::testing::TestWithParam<BadPad> {};

TEST_P(BadPadding, UnderAMatchingChecksumIsCorrupt) {
    auto cipher = BoxCipher::create(key());
    const QByteArray encrypted = cbcWithoutPadding(QByteArray(16, 'a') + GetParam().lastBlock, QByteArray(16, 3));
    QByteArray frame = test::hex("3D 00 00 00 00 01 00 00 00") + encrypted;
    const uint32_t crc = crc32(frame.constData(), size_t(frame.size()), cipher->keyCrc());
    frame.append(reinterpret_cast<const char *>(&crc), 4);
    ASSERT_EQ(frame.size(), 0x3D);
    FrameReader reader(frame.constData(), frame.size(), test::builtInTypes());
    try {
        reader.readFrame(cipher.get(), 0);
        FAIL();
    } catch (const TarnError &e) {
        EXPECT_EQ(e.kind(), TarnErrorKind::corrupt);
        EXPECT_EQ(e.message(), "Invalid or corrupted pad block");
    }
    // The same in place, as an opening deciphers a frame of its image.
    QByteArray inPlace = encrypted;
    try {
        cipher->decryptInPlace(inPlace.data(), inPlace.size());
        FAIL();
    } catch (const TarnError &e) {
        EXPECT_EQ(e.message(), "Invalid or corrupted pad block");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadPadding,
    ::testing::Values(BadPad{"Zero", QByteArray(16, 0)}, BadPad{"Seventeen", QByteArray(15, 0) + char(17)},
                      BadPad{"BytesBeforeTheCountDiffer", QByteArray(13, 0) + QByteArray("\x02\x03\x03", 3)},
                      BadPad{"WholeBlockOneByteOff", QByteArray(1, 15) + QByteArray(15, 16)}),
    [](const auto &info) { return std::string(info.param.name); });

// Opening checks the frames of a large encrypted file on several threads. Whatever the damage,
// the outcome must be the one the walk on one thread gives: the first failing frame in file
// order decides, and the frames before it are indexed.
struct OpeningOutcome {
    int64_t bad = -1;
    QString error;  // the decoding error thrown, if any
    std::vector<std::tuple<QString, int64_t, QByteArray>> entries;  // key, frame offset, value in clear
    int deleted = 0;
    bool operator==(const OpeningOutcome &) const = default;
};

void PrintTo(const OpeningOutcome &o, std::ostream *out) {
    *out << "bad " << o.bad << ", error \"" << o.error.toStdString() << "\", " << o.entries.size() << " entries, "
         << o.deleted << " deleted";
}

// Opened from an image in memory, or, with `piece`, read from a file that many bytes at a time
// while the frames already read are checked.
OpeningOutcome open(const QByteArray &image, const BoxCipher *cipher, int threads, size_t framesPerChunk = 1,
                    int64_t piece = 0, int64_t failAt = -1) {
    OpeningOutcome outcome;
    KeyIndex index;
    try {
        if (piece > 0) {
            test::BytesFile file(image, failAt);
            outcome.bad = readAndParseFramesOnThreads(file, index, test::builtInTypes(), cipher, threads, framesPerChunk, piece).bad;
        } else {
            outcome.bad = parseFramesOnThreads(*FileImage::copyOf(image.constData(), image.size()), index, test::builtInTypes(),
                                               cipher, threads, framesPerChunk);
        }
    } catch (const TarnError &e) {
        outcome.error = e.message();
        return outcome;  // the opening fails: what the index holds by then is never used
    }
    for (const StoredEntryPtr &f : index.entries())
        outcome.entries.emplace_back(f->key().toString(), f->offset(), QByteArray(f->valueData(), f->valueSize()));
    outcome.deleted = index.deletedCount();
    return outcome;
}

// Ten frames under key(): texts of one and of several blocks, a replaced key, a deletion, a
// value read through a type adapter.
std::vector<QByteArray> tenFrames(const BoxCipher &cipher) {
    std::vector<QByteArray> frames;
    for (const auto &frame :
         {Frame::make(1, true), Frame::make("a", QString(40, u'x')), Frame::make(2, 2.5), Frame::make("a", "short"),
          Frame::make(3, TextList{"p", "q"}), Frame::deletion(2), Frame::make("big", *BigInteger::parse(QStringLiteral("-123456789012345678901"))),
          Frame::make(4, QByteArray(16, 'b')), Frame::make("b", nullptr), Frame::make(5, 5)})
        frames.push_back(test::encodeFrame(*frame, &cipher));
    return frames;
}

QByteArray join(const std::vector<QByteArray> &frames) {
    QByteArray out;
    for (const QByteArray &f : frames) out += f;
    return out;
}

struct FrameDamage {
    const char *name;
    std::function<void(std::vector<QByteArray> &, uint32_t keyCrc)> apply;
    int failingFrame;    // where the outcome is decided, frames.size() past the last frame; -1: nowhere
    const char *error;   // the error thrown there, or none for a bad frame
};

void PrintTo(const FrameDamage &d, std::ostream *out) { *out << d.name; }

const char *const kPad = "Invalid or corrupted pad block";
const char *const kType = "Cannot read, unknown typeId: 13. Did you forget to register an adapter?";
const char *const kKeyType = "Unsupported key type. Frame might be corrupted.";

// Valid checksums over contents that fail only once decrypted or decoded.
QByteArray badPad(uint32_t seed) { return test::frameAround(cbcWithoutPadding(QByteArray(16, 0), QByteArray(16, 3)), seed); }
QByteArray unknownType(uint32_t seed) {
    return test::frameAround(cbcWithoutPadding(char(13) + QByteArray(15, 15), QByteArray(16, 4)), seed);
}
QByteArray unknownKeyType(uint32_t seed) { return test::sealFrame(QByteArray("\x07\x01\x00\x00\x00", 5), seed); }
void flipChecksummedByte(QByteArray &frame) { frame[6] = char(frame[6] ^ 0x40); }

const FrameDamage kDamages[] = {
    {"Intact", [](auto &, uint32_t) {}, -1, nullptr},
    {"BadPadFirst", [](auto &f, uint32_t s) { f[0] = badPad(s); }, 0, kPad},
    {"BadPadMiddle", [](auto &f, uint32_t s) { f[5] = badPad(s); }, 5, kPad},
    {"BadPadLast", [](auto &f, uint32_t s) { f[9] = badPad(s); }, 9, kPad},
    {"UnknownTypeBeforeBadPad", [](auto &f, uint32_t s) { f[2] = unknownType(s), f[7] = badPad(s); }, 2, kType},
    {"BadPadBeforeUnknownType", [](auto &f, uint32_t s) { f[2] = badPad(s), f[7] = unknownType(s); }, 2, kPad},
    {"UnknownKeyType", [](auto &f, uint32_t s) { f[6] = unknownKeyType(s); }, 6, kKeyType},
    {"BadPadBeforeUnknownKeyType", [](auto &f, uint32_t s) { f[3] = badPad(s), f[6] = unknownKeyType(s); }, 3, kPad},
    {"ChecksumMismatch", [](auto &f, uint32_t) { flipChecksummedByte(f[4]); }, 4, nullptr},
    {"ChecksumMismatchBeforeBadPad", [](auto &f, uint32_t s) { flipChecksummedByte(f[2]), f[8] = badPad(s); }, 2, nullptr},
    {"BadPadBeforeChecksumMismatch", [](auto &f, uint32_t s) { f[2] = badPad(s), flipChecksummedByte(f[8]); }, 2, kPad},
    {"LengthBelowTheMinimum", [](auto &f, uint32_t) { f[5][0] = 7; }, 5, nullptr},
    {"LengthPastTheEnd", [](auto &f, uint32_t) { f[7][1] = 1; }, 7, nullptr},
    {"CutInsideTheLastFrame", [](auto &f, uint32_t) { f[9].chop(5); }, 9, nullptr},
    {"ThreeBytesAfterTheLastFrame", [](auto &f, uint32_t) { f.push_back(QByteArray(3, 0)); }, 10, nullptr},
};

class ThreadedOpening : public ::testing::TestWithParam<FrameDamage> {};

TEST_P(ThreadedOpening, GivesTheOutcomeOfTheWalkOnOneThread) {
    auto cipher = BoxCipher::create(key());
    std::vector<QByteArray> frames = tenFrames(*cipher);
    GetParam().apply(frames, cipher->keyCrc());
    const QByteArray image = join(frames);

    const OpeningOutcome serial = open(image, cipher.get(), 1);
    // The damage does what the case says, so that agreement below is about that damage.
    const int failing = GetParam().failingFrame;
    const int64_t failingOffset = failing < 0 ? -1 : join({frames.begin(), frames.begin() + failing}).size();
    if (GetParam().error) {
        EXPECT_EQ(serial.error, GetParam().error);
    } else {
        EXPECT_EQ(serial.error, QString());
        EXPECT_EQ(serial.bad, failingOffset);
        for (const auto &[key, offset, value] : serial.entries) EXPECT_LT(offset, failing < 0 ? image.size() : failingOffset);
        EXPECT_FALSE(serial.entries.empty() && failing != 0);
    }
    for (const auto &[threads, perChunk] : {std::pair{2, 1}, {3, 2}, {4, 3}, {4, 4}, {3, 20}, {16, 1}})
        EXPECT_EQ(open(image, cipher.get(), threads, size_t(perChunk)), serial) << threads << " threads, chunks of " << perChunk;
    // Read in pieces that end inside a length, inside a frame, or hold several frames.
    for (const int64_t piece : {1, 3, 29, 100, 1 << 20})
        EXPECT_EQ(open(image, cipher.get(), 3, 2, piece), serial) << "read " << piece << " bytes at a time";
}

TEST(ThreadedOpening, AFailedReadFailsTheOpeningAndAShortFileEndsWhereItsBytesDo) {
    auto cipher = BoxCipher::create(key());
    const QByteArray image = join(tenFrames(*cipher));
    for (const int64_t failAt : {0, 1, int(image.size()) / 2, int(image.size()) - 1})
        EXPECT_EQ(open(image, cipher.get(), 3, 1, 7, failAt).error, "read failed") << failAt;
    // Cut short while it is read: the frames there are, and the cut one as the bad frame.
    const QByteArray cut = image.left(image.size() - 5);
    test::BytesFile file(cut, -1, image.size());
    KeyIndex index;
    EXPECT_EQ(readAndParseFramesOnThreads(file, index, test::builtInTypes(), cipher.get(), 3, 1, 7).bad,
              open(cut, cipher.get(), 1).bad);
    EXPECT_EQ(index.length(), int(open(cut, cipher.get(), 1).entries.size()));
}

INSTANTIATE_TEST_SUITE_P(Table, ThreadedOpening, ::testing::ValuesIn(kDamages),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ThreadedOpening, WrongKeyOrNoKeyFailsTheFirstFrame) {
    auto cipher = BoxCipher::create(key());
    auto other = BoxCipher::create(key(8));
    const QByteArray encrypted = join(tenFrames(*cipher));
    const QByteArray plain = test::encodeFrame(*Frame::make(1, true)) + test::encodeFrame(*Frame::make(2, false));
    for (const auto &[image, reading] : {std::pair{encrypted, other.get()}, std::pair{plain, cipher.get()}})
        for (int threads : {1, 3}) {
                const OpeningOutcome outcome = open(image, reading, threads);
                EXPECT_EQ(outcome.bad, 0);
                EXPECT_TRUE(outcome.error.isEmpty() && outcome.entries.empty());
            }
}

// Past the size from which parseFrames itself spreads the work.
TEST(ThreadedOpening, LargeImageOpensAsOnOneThread) {
    auto cipher = BoxCipher::create(key());
    QByteArray image;
    for (int i = 0; image.size() < (3 << 19); ++i) image += test::encodeFrame(*Frame::make(i % 5000, QString(60, QChar('a' + i % 26))), cipher.get());
    image.chop(3);  // a torn last append
    KeyIndex index;
    const int64_t bad = parseFrames(image.constData(), image.size(), index, test::builtInTypes(), cipher.get());
    const OpeningOutcome serial = open(image, cipher.get(), 1);
    EXPECT_GT(bad, 0);
    EXPECT_EQ(bad, serial.bad);
    EXPECT_EQ(index.length(), int(serial.entries.size()));
    EXPECT_EQ(index.deletedCount(), serial.deleted);
}

}  // namespace
}  // namespace brevlin::tarn
