#include "app/boxstore/engine/BoxCipher.h"

#include "app/boxstore/engine/Crc32.h"
#include "app/boxstore/engine/TarnError.h"

#include <QCryptographicHash>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstring>

namespace brevlin::tarn {

namespace {
const QString kBadKey = QStringLiteral("The encryption key has to be a 32 byte (256 bit) array.");
const QString kBadPad = QStringLiteral("Invalid or corrupted pad block");
}  // namespace

// The key schedule is expanded once per context. Re-initialising a CBC context per value (for its
// IV) cost more than encrypting a small value, so neither direction does it. Encryption keeps one
// CBC context running without padding: its chaining block is the last ciphertext block it wrote,
// so a value starts under its own IV when its first block is XORed with IV ^ that block, and the
// padding is added here. Decryption goes through the bare block cipher (ECB, no padding), which
// keeps no state between calls, and does the CBC chaining itself.
struct BoxCipher::Contexts {
    EVP_CIPHER_CTX *encrypt = EVP_CIPHER_CTX_new();
    EVP_CIPHER_CTX *decryptBlocks = EVP_CIPHER_CTX_new();
    ~Contexts() {
        EVP_CIPHER_CTX_free(encrypt);
        EVP_CIPHER_CTX_free(decryptBlocks);
    }
};

QByteArray secureRandomBytes(int count) {
    QByteArray out(count, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(out.data()), count) != 1)
        throw TarnError(TarnErrorKind::io, QStringLiteral("The secure random source failed."));
    return out;
}

std::shared_ptr<BoxCipher> BoxCipher::create(const QByteArray &key) {
    if (key.size() != kKeyLength) throw TarnError(TarnErrorKind::argument, kBadKey);
    return std::shared_ptr<BoxCipher>(new BoxCipher(key));
}

std::shared_ptr<BoxCipher> BoxCipher::create(const std::vector<int> &key) {
    if (key.size() != size_t(kKeyLength)) throw TarnError(TarnErrorKind::argument, kBadKey);
    QByteArray bytes(kKeyLength, Qt::Uninitialized);
    for (int i = 0; i < kKeyLength; ++i) {
        if (key[i] < 0 || key[i] > 255) throw TarnError(TarnErrorKind::argument, kBadKey);
        bytes[i] = char(key[i]);
    }
    return create(bytes);
}

BoxCipher::BoxCipher(const QByteArray &key)
    : m_ctx(std::make_unique<Contexts>()),
      m_key(key.constData(), key.size()),
      m_digest(QCryptographicHash::hash(key, QCryptographicHash::Sha256)),
      m_keyCrc(crc32(m_digest.constData(), size_t(m_digest.size()))) {
    auto k = reinterpret_cast<const unsigned char *>(m_key.constData());
    if (!m_ctx->encrypt || !m_ctx->decryptBlocks ||
        EVP_EncryptInit_ex(m_ctx->encrypt, EVP_aes_256_cbc(), nullptr, k, m_chain) != 1 ||
        EVP_CIPHER_CTX_set_padding(m_ctx->encrypt, 0) != 1 ||
        EVP_DecryptInit_ex(m_ctx->decryptBlocks, EVP_aes_256_ecb(), nullptr, k, nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(m_ctx->decryptBlocks, 0) != 1)
        throw TarnError(TarnErrorKind::io, QStringLiteral("The cipher could not be set up."));
}

BoxCipher::~BoxCipher() = default;

int64_t BoxCipher::encrypt(const char *plain, int64_t n, char *out) const {
    if (m_ivUsed + kIvLength > m_ivPool.size()) {
        m_ivPool = secureRandomBytes(kIvLength * 256);
        m_ivUsed = 0;
    }
    const auto *iv = reinterpret_cast<const unsigned char *>(m_ivPool.constData() + m_ivUsed);
    m_ivUsed += kIvLength;
    std::memcpy(out, iv, kIvLength);
    auto *dst = reinterpret_cast<unsigned char *>(out + kIvLength);
    auto *src = reinterpret_cast<const unsigned char *>(plain);
    const int64_t whole = n / kBlock * kBlock;
    const int pad = int(kBlock - n % kBlock);
    // The first block, masked so that the running chain acts as this value's IV, and the padded
    // last block are encrypted from copies; the whole blocks between them straight from `plain`.
    unsigned char first[kBlock], last[kBlock];
    std::memcpy(last, src + whole, size_t(n - whole));
    std::memset(last + (n - whole), pad, size_t(pad));
    const bool single = whole == 0;
    std::memcpy(first, single ? last : src, kBlock);
    for (int i = 0; i < kBlock; ++i) first[i] ^= iv[i] ^ m_chain[i];
    int written = 0;
    const int64_t total = whole + kBlock;
    bool ok = EVP_EncryptUpdate(m_ctx->encrypt, dst, &written, first, kBlock) == 1 && written == kBlock;
    if (ok && whole > kBlock)
        ok = EVP_EncryptUpdate(m_ctx->encrypt, dst + kBlock, &written, src + kBlock, int(whole - kBlock)) == 1 &&
             written == whole - kBlock;
    if (ok && !single) ok = EVP_EncryptUpdate(m_ctx->encrypt, dst + whole, &written, last, kBlock) == 1 && written == kBlock;
    if (!ok) {
        // The context's chain is unknown now: start it again from a known block.
        std::memset(m_chain, 0, sizeof m_chain);
        EVP_EncryptInit_ex(m_ctx->encrypt, nullptr, nullptr, nullptr, m_chain);
        throw TarnError(TarnErrorKind::io, QStringLiteral("Encryption failed."));
    }
    std::memcpy(m_chain, dst + total - kBlock, kBlock);
    return kIvLength + total;
}

namespace {

// The plaintext's length once its padding (the last `pad` bytes, each of value pad) is checked.
int64_t unpadded(const unsigned char *plain, int64_t cipherLength) {
    const int pad = plain[cipherLength - 1];
    if (pad < 1 || pad > BoxCipher::kBlock) throw TarnError(TarnErrorKind::corrupt, kBadPad);
    for (int i = 2; i <= pad; ++i)
        if (plain[cipherLength - i] != pad) throw TarnError(TarnErrorKind::corrupt, kBadPad);
    return cipherLength - pad;
}

}  // namespace

int64_t BoxCipher::decrypt(const char *in, int64_t n, char *out) const {
    const int64_t cipherLength = n - kIvLength;
    if (cipherLength <= 0 || cipherLength % kBlock != 0) throw TarnError(TarnErrorKind::corrupt, kBadPad);
    auto dst = reinterpret_cast<unsigned char *>(out);
    auto src = reinterpret_cast<const unsigned char *>(in);
    int written = 0;
    if (EVP_DecryptUpdate(m_ctx->decryptBlocks, dst, &written, src + kIvLength, int(cipherLength)) != 1 ||
        written != cipherLength)
        throw TarnError(TarnErrorKind::corrupt, kBadPad);
    // Plaintext block i = D(ciphertext block i) XOR the block before it in the input (the IV for
    // the first).
    for (int64_t i = 0; i < cipherLength; ++i) dst[i] ^= src[i];
    return unpadded(dst, cipherLength);
}

int64_t BoxCipher::decryptInPlace(char *in, int64_t n) const {
    const int64_t cipherLength = n - kIvLength;
    if (cipherLength <= 0 || cipherLength % kBlock != 0) throw TarnError(TarnErrorKind::corrupt, kBadPad);
    auto *bytes = reinterpret_cast<unsigned char *>(in);
    // Plaintext block i is D(ciphertext block i) XOR the block before it, and goes where that
    // block was: each ciphertext block is read before the plaintext after it overwrites it. A run
    // of blocks is deciphered into a small buffer first, so the blocks stay in the cache.
    constexpr int64_t kRun = 64 * kBlock;
    unsigned char run[kRun];
    for (int64_t at = 0; at < cipherLength; at += kRun) {
        const int64_t k = std::min(kRun, cipherLength - at);
        int written = 0;
        if (EVP_DecryptUpdate(m_ctx->decryptBlocks, run, &written, bytes + kIvLength + at, int(k)) != 1 || written != k)
            throw TarnError(TarnErrorKind::corrupt, kBadPad);
        unsigned char *out = bytes + at;  // the block before the run's first: the IV for the first run
        for (int64_t i = 0; i < k; ++i) out[i] ^= run[i];
    }
    return unpadded(bytes, cipherLength);
}

void releaseThreadCipherState() { OPENSSL_thread_stop(); }

}  // namespace brevlin::tarn
