#pragma once
// AES-256-CBC with PKCS#7 padding under a fresh random IV per value (OpenSSL EVP), and the key's
// checksum seed. See FORMAT.md, "Encrypted values". One cipher serves one thread at a time.

#include <QByteArray>
#include <cstdint>
#include <memory>
#include <vector>

namespace brevlin::tarn {

class BoxCipher {
public:
    static constexpr int kKeyLength = 32;
    static constexpr int kIvLength = 16;
    static constexpr int kBlock = 16;

    // Throws TarnError(argument) "The encryption key has to be a 32 byte (256 bit) array." when the
    // key is not 32 elements long (or, for the element form, holds one outside 0 to 255).
    static std::shared_ptr<BoxCipher> create(const QByteArray &key);
    static std::shared_ptr<BoxCipher> create(const std::vector<int> &key);
    // A cipher of the same key for another thread.
    std::shared_ptr<BoxCipher> copy() const { return create(m_key); }
    ~BoxCipher();
    BoxCipher(const BoxCipher &) = delete;
    BoxCipher &operator=(const BoxCipher &) = delete;

    // CRC-32 of the SHA-256 digest of the key: the starting value of every frame checksum.
    uint32_t keyCrc() const { return m_keyCrc; }
    bool hasSameKey(const BoxCipher &other) const { return m_digest == other.m_digest; }

    // Bytes that encrypt() writes for a plaintext of n bytes: IV plus whole padded blocks.
    static int64_t encryptedSize(int64_t n) { return kIvLength + kBlock * (n / kBlock + 1); }
    // Writes the IV then the ciphertext at `out` (room for encryptedSize(n)); returns that size.
    int64_t encrypt(const char *plain, int64_t n, char *out) const;
    // `in` holds IV and ciphertext; writes the plaintext at `out` (room for n - kIvLength, the
    // ciphertext's length); returns its
    // length. Throws TarnError(corrupt) "Invalid or corrupted pad block" on a bad padding.
    int64_t decrypt(const char *in, int64_t n, char *out) const;
    // The same with the plaintext written over `in` itself, from its first byte (the IV's): no
    // room of its own to fill. On a throw the n bytes at `in` are left undefined.
    int64_t decryptInPlace(char *in, int64_t n) const;

private:
    BoxCipher(const QByteArray &key);
    struct Contexts;
    std::unique_ptr<Contexts> m_ctx;
    // IVs are taken 16 bytes at a time from a block drawn from the secure source at once.
    mutable QByteArray m_ivPool;
    mutable int m_ivUsed = 0;
    // The encryption context's chain: the last ciphertext block it wrote (zeros when it starts).
    mutable unsigned char m_chain[kBlock] = {};
    QByteArray m_key;
    QByteArray m_digest;
    uint32_t m_keyCrc = 0;
};

// Bytes from OpenSSL's cryptographically secure generator.
QByteArray secureRandomBytes(int count);

// Frees what OpenSSL keeps for the calling thread (its random generator's state among it). A pooled
// worker calls it when its batch is made: the pool may outlive OpenSSL's own clean-up at exit,
// which then can no longer free a thread's state.
void releaseThreadCipherState();

}  // namespace brevlin::tarn
