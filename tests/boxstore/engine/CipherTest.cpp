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

TEST(BoxCipherFrames, BadPaddingUnderAMatchingChecksumIsCorrupt) {
    auto cipher = BoxCipher::create(key());
    // One block whose last plaintext byte is 0: no valid PKCS#7 pad.
    const QByteArray iv(16, 3), block(16, 0), k = key();
    QByteArray encrypted(16, Qt::Uninitialized);
    int n = 0;
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, reinterpret_cast<const uchar *>(k.constData()),
                       reinterpret_cast<const uchar *>(iv.constData()));
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_EncryptUpdate(ctx, reinterpret_cast<uchar *>(encrypted.data()), &n, reinterpret_cast<const uchar *>(block.constData()), 16);
    EVP_CIPHER_CTX_free(ctx);
    QByteArray frame = test::hex("2D 00 00 00 00 01 00 00 00") + iv + encrypted;
    const uint32_t crc = crc32(frame.constData(), size_t(frame.size()), cipher->keyCrc());
    frame.append(reinterpret_cast<const char *>(&crc), 4);
    ASSERT_EQ(frame.size(), 0x2D);
    FrameReader reader(frame.constData(), frame.size(), test::builtInTypes());
    try {
        reader.readFrame(cipher.get(), 0);
        FAIL();
    } catch (const TarnError &e) {
        EXPECT_EQ(e.kind(), TarnErrorKind::corrupt);
        EXPECT_EQ(e.message(), "Invalid or corrupted pad block");
    }
}

}  // namespace
}  // namespace brevlin::tarn
