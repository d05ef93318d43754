#pragma once
// Strict UTF-8 checking: no overlong forms, no surrogates, no code points past U+10FFFF, no
// sequence cut short. Inline, because the box engine checks every stored text with it while a
// box opens; runs of ASCII are passed 32 and 8 bytes at a time.

#include <cstdint>
#include <cstring>

namespace brevlin {

// The offset of the first byte of the first sequence that breaks UTF-8; `size` when none does.
inline int64_t firstInvalidUtf8(const char *data, int64_t size) {
    auto p = reinterpret_cast<const unsigned char *>(data);
    int64_t i = 0;
    while (i < size) {
        if (i + 32 <= size) {
            uint64_t w[4];
            std::memcpy(w, p + i, 32);
            if (!((w[0] | w[1] | w[2] | w[3]) & 0x8080808080808080ULL)) {
                i += 32;
                continue;
            }
        }
        if (i + 8 <= size) {
            uint64_t w;
            std::memcpy(&w, p + i, 8);
            if (!(w & 0x8080808080808080ULL)) {
                i += 8;
                continue;
            }
        }
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra;
        uint32_t cp;
        if (c >= 0xC2 && c <= 0xDF) extra = 1, cp = c & 0x1F;
        else if (c >= 0xE0 && c <= 0xEF) extra = 2, cp = c & 0x0F;
        else if (c >= 0xF0 && c <= 0xF4) extra = 3, cp = c & 0x07;
        else return i;
        if (i + extra >= size) return i;
        for (int k = 1; k <= extra; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return i;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
            return i;
        i += extra + 1;
    }
    return size;
}

inline bool isValidUtf8(const char *data, int64_t size) { return firstInvalidUtf8(data, size) == size; }

}  // namespace brevlin
