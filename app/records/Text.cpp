/*
 * Stores UTF-8 texts either inline in the object or as an offset and length into a
 * reference-counted block. A block either wraps a whole source array that slices point into, or
 * carries copied bytes behind its header; it holds the function that frees it, so the last holder
 * need not know the kind. A Text built from a block takes over one reference, which must be
 * counted beforehand or be the one the block was created with. TextArena packs small copies into
 * common blocks, and TextSlicer takes references in bulk.
 */
#include "app/records/Text.h"

#include <limits>
#include <new>
#include <ostream>

namespace brevlin {

namespace {

struct SourceBlock : SharedBlock {
    QByteArray bytes;
};

// Cast back to the full type so that the byte array is destroyed along with the header.
void freeSourceBlock(SharedBlock *block) noexcept { delete static_cast<SourceBlock *>(block); }

// The bytes follow the header in the same allocation.
void freeOwnedBlock(SharedBlock *block) noexcept {
    // Destruction and release are two steps because newOwnedBlock constructed the header by hand
    // in raw memory.
    block->~SharedBlock();
    ::operator delete(block);
}

bool isAscii(QByteArrayView s) {
    for (char c : s)
        if (uint8_t(c) >= 0x80) return false;
    return true;
}

bool isAsciiOrUtf8(QByteArrayView s) { return isAscii(s) || s.isValidUtf8(); }

// UTF-8 of UTF-16 units; a lone surrogate becomes U+FFFD, as QString::fromUtf8 would read it back.
template <typename Put>
void encodeUtf8(QStringView s, Put &&put) {
    const char16_t *p = s.utf16();
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        uint32_t c = p[i];
        if (c < 0x80) {
            put(char(c));
            continue;
        }
        if (c >= 0xD800 && c <= 0xDFFF) {
            if (c <= 0xDBFF && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF) {
                // Joins a surrogate pair and steps past its second half. D83D DE00 gives 0x10000 +
                // 0xF400 + 0x200 = 0x1F600, written below as F0 9F 98 80.
                c = 0x10000 + ((c - 0xD800) << 10) + (p[++i] - 0xDC00);
            } else {
                c = 0xFFFD;
            }
        }
        if (c < 0x800) {
            put(char(0xC0 | (c >> 6)));
        } else if (c < 0x10000) {
            put(char(0xE0 | (c >> 12)));
            put(char(0x80 | ((c >> 6) & 0x3F)));
        } else {
            put(char(0xF0 | (c >> 18)));
            put(char(0x80 | ((c >> 12) & 0x3F)));
            put(char(0x80 | ((c >> 6) & 0x3F)));
        }
        put(char(0x80 | (c & 0x3F)));
    }
}

SharedBlock *newOwnedBlock(qsizetype size) {
    void *memory = ::operator new(sizeof(SharedBlock) + size_t(size));
    auto *block = new (memory) SharedBlock;
    block->free = freeOwnedBlock;
    block->base = static_cast<const char *>(memory) + sizeof(SharedBlock);
    return block;
}

}  // namespace

Text::Text(QStringView s) {
    setInlineSize(0);
    qsizetype n = 0;
    // The first pass only counts bytes, so that the storage is chosen and sized exactly before the
    // second pass writes.
    encodeUtf8(s, [&](char) { ++n; });
    if (n <= kInlineCapacity) {
        char *out = reinterpret_cast<char *>(m_raw);
        encodeUtf8(s, [&](char c) { *out++ = c; });
        m_raw[15] = static_cast<unsigned char>(n);
        return;
    }
    Q_ASSERT(n <= std::numeric_limits<int32_t>::max());
    SharedBlock *b = newOwnedBlock(n);
    char *out = const_cast<char *>(b->base);
    encodeUtf8(s, [&](char c) { *out++ = c; });
    *this = Text(b, 0, uint32_t(n));
}

// The caller vouches for valid UTF-8; nothing is checked here.
Text Text::copyOf(QByteArrayView validUtf8) {
    Text t;
    const qsizetype n = validUtf8.size();
    if (n <= kInlineCapacity) {
        if (n) std::memcpy(t.m_raw, validUtf8.data(), size_t(n));
        t.m_raw[15] = static_cast<unsigned char>(n);
        return t;
    }
    Q_ASSERT(n <= std::numeric_limits<int32_t>::max());
    SharedBlock *b = newOwnedBlock(n);
    std::memcpy(const_cast<char *>(b->base), validUtf8.data(), size_t(n));
    return Text(b, 0, uint32_t(n));
}

Text Text::fromUtf8(QByteArrayView utf8) {
    if (isAsciiOrUtf8(utf8)) return copyOf(utf8);
    // Malformed bytes become U+FFFD in the decoding, so the stored text is valid UTF-8.
    return Text(QString::fromUtf8(utf8));
}

bool operator==(const Text &a, QStringView b) noexcept {
    const qsizetype n = a.size();
    // UTF-8 is never shorter than UTF-16, and as long only for ASCII.
    if (n < b.size()) return false;
    const char *p = a.data();
    if (n == b.size()) {
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = b.utf16()[i];
            if (c >= 0x80) return QStringView(a.toString()) == b;
            if (char16_t(uint8_t(p[i])) != c) return false;
        }
        return true;
    }
    qsizetype i = 0;
    bool same = true;
    // Encodes b on the fly against the stored bytes, without a buffer. The callback cannot stop
    // the encoder, so after a mismatch the rest is only counted.
    encodeUtf8(b, [&](char c) {
        if (same && (i >= n || p[i] != c)) same = false;
        ++i;
    });
    return same && i == n;
}

TextSource::TextSource(QByteArray bytes) {
    // An array over raw data does not own it; slices must not outlive the caller's buffer.
    if (!bytes.data_ptr().d_ptr() && !bytes.isEmpty()) bytes = QByteArray(bytes.constData(), bytes.size());
    auto *block = new SourceBlock;
    block->free = freeSourceBlock;
    block->bytes = std::move(bytes);
    // Taken after the move, so that offsets are measured from the array the block owns.
    block->base = block->bytes.constData();
    m_block = block;
}

QByteArrayView TextSource::bytes() const noexcept { return static_cast<const SourceBlock *>(m_block)->bytes; }

Text TextSource::slice(QByteArrayView part) const {
    if (part.size() <= Text::kInlineCapacity) {
        if (isAsciiOrUtf8(part)) return Text::copyOf(part);
        return Text(QString::fromUtf8(part));
    }
    const qsizetype offset = part.data() - m_block->base;
    Q_ASSERT(offset >= 0 && offset + part.size() <= bytes().size());
    // Offsets are kept in 32 bits: a part starting beyond 4 GiB is copied and a malformed one
    // decoded, instead of sharing the source.
    if (offset > qsizetype(std::numeric_limits<uint32_t>::max()) || !isAsciiOrUtf8(part)) return Text::fromUtf8(part);
    m_block->refs.fetch_add(1, std::memory_order_relaxed);
    return Text(m_block, uint32_t(offset), uint32_t(part.size()));
}

namespace {
// Bytes of an arena's block, its header included, in one small allocation of the heap.
constexpr uint32_t kArenaBlockBytes = 8192 - sizeof(SharedBlock) - 16;
// Longer texts take a block of their own, so that a block is never mostly left empty.
constexpr qsizetype kArenaLongest = kArenaBlockBytes / 8;
}  // namespace

TextArena::~TextArena() {
    if (m_block) releaseBlock(m_block);
}

Text TextArena::copyOf(QByteArrayView validUtf8) {
    const qsizetype n = validUtf8.size();
    if (n <= Text::kInlineCapacity || n > kArenaLongest) return Text::copyOf(validUtf8);
    if (!m_block || m_used + uint32_t(n) > kArenaBlockBytes) {
        // Gives up only the arena's own reference; texts already placed in the old block keep it
        // alive.
        if (m_block) releaseBlock(m_block);
        m_block = newOwnedBlock(kArenaBlockBytes);
        m_used = 0;
    }
    std::memcpy(const_cast<char *>(m_block->base) + m_used, validUtf8.data(), size_t(n));
    m_block->refs.fetch_add(1, std::memory_order_relaxed);
    Text t(m_block, m_used, uint32_t(n));
    m_used += uint32_t(n);
    return t;
}

namespace {
// References taken from a block at a time: one shared count update per this many texts.
constexpr int32_t kSlicerCredit = 512;
}  // namespace

// A long part must be valid UTF-8 inside the block, at an offset that fits 32 bits.
Text TextSlicer::slice(SharedBlock *block, QByteArrayView part) {
    if (part.size() <= Text::kInlineCapacity) return Text::copyOf(part);
    // Credit is references paid for in advance: 1,300 long slices of one block take three lots of
    // 512, and finish returns the 236 left over.
    if (block != m_block || m_credit == 0) {
        finish();
        m_block = block;
        retainBlock(block, kSlicerCredit);
        m_credit = kSlicerCredit;
    }
    --m_credit;
    return Text(block, uint32_t(part.data() - block->base), uint32_t(part.size()));
}

void TextSlicer::finish() noexcept {
    if (m_block && m_credit) releaseBlock(m_block, m_credit);
    // With both fields cleared, a second call does nothing.
    m_block = nullptr;
    m_credit = 0;
}

void PrintTo(const Text &t, std::ostream *os) { *os << '"' << std::string_view(t.data(), size_t(t.size())) << '"'; }

void PrintTo(const OptionalText &t, std::ostream *os) {
    if (t) PrintTo(*t, os);
    else *os << "nullopt";
}

}  // namespace brevlin
