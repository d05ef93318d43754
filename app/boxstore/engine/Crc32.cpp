#include "app/boxstore/engine/Crc32.h"

#include <array>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TARN_CRC_CLMUL 1
#endif

namespace brevlin::tarn {
namespace {

// Slicing by eight: eight tables let the loop fold 8 bytes per step. Reopening a box checks every
// byte of its file, so this loop is most of the cost of an open.
struct Tables {
    std::array<std::array<uint32_t, 256>, 8> t{};
    Tables() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][i] = c;
        }
        for (uint32_t i = 0; i < 256; ++i)
            for (int s = 1; s < 8; ++s) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
    }
};
const Tables &tables() {
    static const Tables tables;
    return tables;
}

}  // namespace

namespace {

// Folds `c` (the raw register, not inverted) over `length` bytes with the table.
uint32_t tableCrc(const unsigned char *p, size_t length, uint32_t c) {
    const auto &t = tables().t;
    while (length >= 8) {
        uint32_t lo, hi;
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + 4, 4);
        lo ^= c;  // little-endian hosts only, as every target of the program is
        c = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
            t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
        p += 8;
        length -= 8;
    }
    if (length >= 4) {  // a frame's tail: one step for four bytes instead of four dependent ones
        uint32_t w;
        std::memcpy(&w, p, 4);
        w ^= c;
        c = t[3][w & 0xFF] ^ t[2][(w >> 8) & 0xFF] ^ t[1][(w >> 16) & 0xFF] ^ t[0][w >> 24];
        p += 4;
        length -= 4;
    }
    while (length--) c = t[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
    return c;
}

#ifdef TARN_CRC_CLMUL
#define TARN_CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))
TARN_CLMUL_TARGET inline __m128i load(const unsigned char *q) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(q)); }
TARN_CLMUL_TARGET inline __m128i fold(__m128i x, __m128i k) {
    return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}

// Carry-less multiplication folding (Intel's "Fast CRC Computation Using PCLMULQDQ"), several
// times the table's speed. Takes at least 64 bytes, a multiple of 16; returns the raw register.
TARN_CLMUL_TARGET uint32_t clmulCrc(const unsigned char *p, size_t length, uint32_t c) {
    __m128i x1 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(int(c)));
    __m128i x2 = load(p + 16), x3 = load(p + 32), x4 = load(p + 48);
    p += 64;
    length -= 64;
    const __m128i k1k2 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
    while (length >= 64) {
        x1 = _mm_xor_si128(fold(x1, k1k2), load(p));
        x2 = _mm_xor_si128(fold(x2, k1k2), load(p + 16));
        x3 = _mm_xor_si128(fold(x3, k1k2), load(p + 32));
        x4 = _mm_xor_si128(fold(x4, k1k2), load(p + 48));
        p += 64;
        length -= 64;
    }
    const __m128i k3k4 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
    x1 = _mm_xor_si128(fold(x1, k3k4), x2);
    x1 = _mm_xor_si128(fold(x1, k3k4), x3);
    x1 = _mm_xor_si128(fold(x1, k3k4), x4);
    while (length >= 16) {
        x1 = _mm_xor_si128(fold(x1, k3k4), load(p));
        p += 16;
        length -= 16;
    }
    // 128 bits to 64, then to 32, then Barrett reduction to the 32-bit register.
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(k3k4, x1, 0x01), _mm_srli_si128(x1, 8));
    const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);
    const __m128i k5 = _mm_set_epi64x(0, 0x163cd6124);
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, mask32), k5, 0x00), _mm_srli_si128(x1, 4));
    const __m128i poly = _mm_set_epi64x(0x1F7011641, 0x1DB710641);
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), poly, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, mask32), poly, 0x00);
    return uint32_t(_mm_extract_epi32(_mm_xor_si128(x1, t), 1));
}

bool hasClmul() {
    static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return has;
}
#endif

}  // namespace

uint32_t crc32(const void *data, size_t length, uint32_t start) {
    auto p = static_cast<const unsigned char *>(data);
    uint32_t c = ~start;
#ifdef TARN_CRC_CLMUL
    if (length >= 64 && hasClmul()) {
        const size_t folded = length & ~size_t(15);
        c = clmulCrc(p, folded, c);
        p += folded;
        length -= folded;
    }
#endif
    return ~tableCrc(p, length, c);
}

}  // namespace brevlin::tarn
