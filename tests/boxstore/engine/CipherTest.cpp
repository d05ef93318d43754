// AES-256-CBC values inside frames, the key's checksum seed and the key checks.

#include "tests/boxstore/engine/TarnTestUtil.h"

#include "app/boxstore/engine/Crc32.h"
#include "app/boxstore/engine/KeyIndex.h"
#include "app/boxstore/engine/TarnError.h"

#include <QCryptographicHash>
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

TEST(BoxCipherFrames, CiphertextIsStandardAesCbc) {
    auto cipher = BoxCipher::create(key());
    const QByteArray typed = test::encodeValue(TarnValue("interoperable"));
    QByteArray out(int(BoxCipher::encryptedSize(typed.size())), Qt::Uninitialized);
    ASSERT_EQ(cipher->encrypt(typed.constData(), typed.size(), out.data()), out.size());
    // Decrypt independently with OpenSSL's one-shot interface.
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    QByteArray plain(out.size(), Qt::Uninitialized);
    int n = 0, tail = 0;
    const QByteArray k = key();
    EVP_DecryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, reinterpret_cast<const uchar *>(k.constData()),
                       reinterpret_cast<const uchar *>(out.constData()));
    EVP_DecryptUpdate(ctx, reinterpret_cast<uchar *>(plain.data()), &n, reinterpret_cast<const uchar *>(out.constData() + 16), out.size() - 16);
    ASSERT_EQ(EVP_DecryptFinal_ex(ctx, reinterpret_cast<uchar *>(plain.data()) + n, &tail), 1);
    EVP_CIPHER_CTX_free(ctx);
    EXPECT_EQ(plain.left(n + tail), typed);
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

TEST(BoxCipherFrames, DecryptsStandardAesCbcOfSeveralBlocks) {
    auto cipher = BoxCipher::create(key());
    const QByteArray typed = test::encodeValue(TarnValue(QString(40, u'z')));  // 45 bytes: three blocks
    const int pad = 16 - int(typed.size() % 16);
    const QByteArray in = cbcWithoutPadding(typed + QByteArray(pad, char(pad)), QByteArray(16, 9));
    QByteArray out(in.size(), Qt::Uninitialized);
    ASSERT_EQ(cipher->decrypt(in.constData(), in.size(), out.data()), typed.size());
    EXPECT_EQ(out.left(typed.size()), typed);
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
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadPadding,
    ::testing::Values(BadPad{"Zero", QByteArray(16, 0)}, BadPad{"Seventeen", QByteArray(15, 0) + char(17)},
                      BadPad{"BytesBeforeTheCountDiffer", QByteArray(13, 0) + QByteArray("\x02\x03\x03", 3)},
                      BadPad{"WholeBlockOneByteOff", QByteArray(1, 15) + QByteArray(15, 16)}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brevlin::tarn
