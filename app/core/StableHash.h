#pragma once
// Hashes that stay the same across runs, builds and machines (FNV-1a), and the stable ids made
// from them.

#include <QByteArrayView>
#include <QStringView>
#include <cstdint>

namespace brevlin {

// FNV-1a, 32 bits, over the UTF-16 code units of the text (whole units, not bytes).
uint32_t fnv1a32CodeUnits(QStringView text);
// FNV-1a, 32 and 64 bits, over bytes.
uint32_t fnv1a32Bytes(QByteArrayView bytes);
uint64_t fnv1a64Bytes(QByteArrayView bytes, uint64_t seed = 0xcbf29ce484222325ULL);

// The stable id made from a hash: 1,000,000,000 plus the hash's non-negative part modulo
// 1,000,000,000. Playlist channels and portal rows without a usable id both get theirs here.
inline qint64 stableIdFromHash(uint64_t hash) {
    return qint64((hash & 0x7fffffffffffffffULL) % 1'000'000'000ULL) + 1'000'000'000LL;
}

}  // namespace brevlin
