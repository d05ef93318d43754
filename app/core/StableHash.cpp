/*
 * FNV-1a loops: each step XORs one unit into the hash, then multiplies, wrapping in unsigned
 * arithmetic. Changing a constant or the order changes every id derived from these hashes.
 */
#include "app/core/StableHash.h"

#include <QChar>

namespace brevlin {

namespace {
constexpr uint32_t kFnv32Basis = 2166136261u;
constexpr uint32_t kFnv32Prime = 16777619u;
constexpr uint64_t kFnv64Prime = 0x100000001b3ULL;
}  // namespace

uint32_t fnv1a32CodeUnits(QStringView text) {
    uint32_t h = kFnv32Basis;
    for (QChar c : text) h = (h ^ c.unicode()) * kFnv32Prime;
    return h;
}

uint32_t fnv1a32Bytes(QByteArrayView bytes) {
    uint32_t h = kFnv32Basis;
    // The cast stops a signed char from sign-extending: byte 0xE9 must enter as 233, not as -23.
    for (char c : bytes) h = (h ^ uint8_t(c)) * kFnv32Prime;
    return h;
}

// Passing an earlier result as h continues that hash, as if both byte runs were one.
uint64_t fnv1a64Bytes(QByteArrayView bytes, uint64_t h) {
    for (char c : bytes) h = (h ^ uint8_t(c)) * kFnv64Prime;
    return h;
}

}  // namespace brevlin
