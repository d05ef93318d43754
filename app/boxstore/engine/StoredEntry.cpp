#include "app/boxstore/engine/StoredEntry.h"

#include "app/boxstore/engine/FileSystem.h"
#include "app/boxstore/engine/Format.h"
#include "app/boxstore/engine/FrameReader.h"
#include "app/core/LargeBlock.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace brevlin::tarn {

static_assert(EntryArena::kReadPastBytes == FileImage::kReadPastBytes, "an image's values can be read past as a block's");

TarnKey KeyView::toKey() const {
    return text ? TarnKey(QString::fromUtf8(utf8, size)) : TarnKey(int64_t(intKey));
}

KeyBytes::KeyBytes(const TarnKey &key) {
    if (key.isInt()) {
        m_storable = key.intKey() >= 0 && key.intKey() <= format::kMaxIntKey;
        m_view = KeyView{false, uint32_t(key.intKey()), nullptr, 0};
        return;
    }
    const QString &text = key.textKey();
    m_view.text = true;
    m_view.utf8 = m_utf8;
    if (text.size() > format::kMaxTextKeyBytes) {  // every UTF-16 unit takes at least one byte
        m_storable = false;
        return;
    }
    const ushort *units = text.utf16();
    qsizetype i = 0;
    while (i < text.size() && units[i] < 0x80) {
        m_utf8[i] = char(units[i]);
        ++i;
    }
    if (i == text.size()) {
        m_view.size = uint8_t(i);
        return;
    }
    const QByteArray utf8 = text.toUtf8();
    if (utf8.size() > format::kMaxTextKeyBytes) {
        m_storable = false;
        return;
    }
    std::memcpy(m_utf8, utf8.constData(), size_t(utf8.size()));
    m_view.size = uint8_t(utf8.size());
}

namespace {
// Keys are short: a few word moves beat the string instruction a compiler picks for a copy of
// unknown length.
void copyKey(char *dst, const char *src, size_t n) {
    if (n >= 8) {
        for (size_t i = 0; i + 8 < n; i += 8) std::memcpy(dst + i, src + i, 8);
        std::memcpy(dst + n - 8, src + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(dst, src, 4);
        std::memcpy(dst + n - 4, src + n - 4, 4);
    } else {
        for (size_t i = 0; i < n; ++i) dst[i] = src[i];
    }
}
}  // namespace

StoredEntryPtr StoredEntry::make(const KeyView &key, const char *value, uint32_t valueBytes, bool deleted,
                                 uint32_t length, int levels) {
    const size_t size = sizeof(StoredEntry) + sizeof(StoredEntry *) * size_t(levels) + key.size + valueBytes;
    auto *frame = new (::operator new(size)) StoredEntry;
    frame->m_refs = 1;
    frame->m_length = length;
    frame->m_valueBytes = valueBytes;
    frame->m_intKey = key.intKey;
    frame->m_keyBytes = key.text ? key.size : 0;
    frame->m_levels = uint8_t(levels);
    frame->m_text = key.text;
    frame->m_deleted = deleted;
    char *bytes = const_cast<char *>(frame->bytes());
    copyKey(bytes, key.utf8, frame->m_keyBytes);
    frame->m_value = bytes + frame->m_keyBytes;
    if (valueBytes) std::memcpy(bytes + frame->m_keyBytes, value, valueBytes);
    return StoredEntryPtr::adopt(frame);
}

void StoredEntry::destroy(StoredEntry *entry) noexcept {
    if (SharedBlock *block = entry->m_block) releaseBlock(block);  // the entry's memory is the block's
    else ::operator delete(entry);
}

namespace {

// Blocks start small (a preference box holds a few entries) and grow to one huge page: a large
// box is filled into huge pages, a fault per 2 MB (LargeBlock.h).
constexpr size_t kFirstBlockBytes = 16 * 1024;
constexpr size_t kLargestBlockBytes = size_t(2) << 20;
constexpr size_t kPageBytes = 4096;

struct EntryBlock : SharedBlock {
    size_t bytes = 0;                // as taken from allocateLargeBlock
    char *room = nullptr;            // where its entries go
    SharedBlock *backing = nullptr;  // where the values of its entries lie, one reference; null: in the block
};

constexpr size_t alignedUp(size_t n) { return (n + alignof(StoredEntry) - 1) & ~(alignof(StoredEntry) - 1); }
constexpr size_t alignedDown(size_t n) { return n & ~(alignof(StoredEntry) - 1); }

// An entry's own part: the header, its links and the key.
size_t headerBytes(const KeyView &key, int levels) {
    return alignedUp(sizeof(StoredEntry) + sizeof(StoredEntry *) * size_t(levels) + (key.text ? key.size : 0));
}

void freeEntryBlock(SharedBlock *shared) noexcept {
    auto *block = static_cast<EntryBlock *>(shared);
    if (block->backing) releaseBlock(block->backing);
    const size_t bytes = block->bytes;
    block->~EntryBlock();
    freeLargeBlock(block, bytes);
}

}  // namespace

char *EntryArena::room() const { return static_cast<EntryBlock *>(m_block)->room; }

EntryArena::~EntryArena() {
    if (m_block) {
        releaseUnused();
        releaseBlock(m_block);
    }
}

// A huge page is resident as a whole once touched: the last block gives back the pages between
// its headers and its values, so a box costs no more than its entries.
void EntryArena::releaseUnused() {
#ifdef __linux__
    if (static_cast<EntryBlock *>(m_block)->bytes < kLargestBlockBytes) return;
    const uintptr_t used = reinterpret_cast<uintptr_t>(room()) + m_used;
    const uintptr_t from = (used + kPageBytes - 1) & ~uintptr_t(kPageBytes - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(room()) + m_top) & ~uintptr_t(kPageBytes - 1);
    if (from < to) ::madvise(reinterpret_cast<void *>(from), to - from, MADV_DONTNEED);
#endif
}

void EntryArena::reserve(size_t header, size_t value) {
    const size_t need = header + value;
    if (m_block && m_top - m_used >= need) return;
    m_nextBytes = std::min(std::max(m_nextBytes * 2, kFirstBlockBytes), kLargestBlockBytes);
    const size_t blockHeader = alignedUp(sizeof(EntryBlock));
    // The largest blocks are one huge page in all, header and read-past bytes included.
    const size_t usable = m_nextBytes == kLargestBlockBytes ? m_nextBytes - blockHeader - kReadPastBytes : m_nextBytes;
    const size_t capacity = alignedDown(std::max(usable, need + alignof(StoredEntry)));
    const size_t total = blockHeader + capacity + kReadPastBytes;
    void *memory = allocateLargeBlock(total);
    auto *block = new (memory) EntryBlock;
    block->free = freeEntryBlock;
    block->room = static_cast<char *>(memory) + blockHeader;
    block->base = block->room;
    block->bytes = total;
    if (m_backing) {
        retainBlock(m_backing);
        block->backing = m_backing;
        block->base = m_backing->base;
    }
    if (m_block) {
        releaseUnused();
        releaseBlock(m_block);
    }
    m_block = block;
    m_used = 0;
    m_top = capacity;
}

StoredEntryPtr EntryArena::make(const KeyView &key, const char *value, uint32_t valueBytes, bool deleted, uint32_t length,
                                int levels) {
    // Headers fill a block from its start up, values from its end down: a walk over the entries
    // (the index's, a reader's) meets their headers side by side rather than a value apart, and
    // what a reader loads past a value is the value made before it, never a header, which the
    // index links and counts on another thread meanwhile.
    const size_t header = headerBytes(key, levels);
    const size_t keyBytes = key.text ? key.size : 0;
    const bool placed = value && value == m_room;
    const uint32_t copied = m_backing || placed ? 0 : valueBytes;
    reserve(header, placed ? m_roomBytes : copied);
    auto *entry = new (room() + m_used) StoredEntry;
    m_used += header;
    entry->m_block = m_block;
    entry->m_refs = 1;
    entry->m_length = length;
    entry->m_valueBytes = valueBytes;
    entry->m_intKey = key.intKey;
    entry->m_keyBytes = uint8_t(keyBytes);
    entry->m_levels = uint8_t(levels);
    entry->m_text = key.text;
    entry->m_deleted = deleted;
    copyKey(const_cast<char *>(entry->bytes()), key.utf8, keyBytes);
    if (m_backing) {
        entry->m_value = value;
    } else if (placed) {
        // The room's bytes past the value stay behind it as read-past bytes.
        m_top -= m_roomBytes;
        entry->m_value = value;
        m_room = nullptr;
    } else {
        m_top -= copied;
        char *at = room() + m_top;
        if (copied) std::memcpy(at, value, copied);
        entry->m_value = at;
    }
    retainBlock(m_block);
    return StoredEntryPtr::adopt(entry);
}

char *EntryArena::valueRoom(const KeyView &key, int levels, uint32_t maxBytes) {
    reserve(headerBytes(key, levels), maxBytes);
    m_roomBytes = maxBytes;
    char *at = room() + m_top - maxBytes;
    m_room = at;
    return at;
}

std::string_view StoredEntry::textValue() const {
    // A text's encoding: its type id, a u32 byte count, the UTF-8.
    if (m_valueBytes < 5 || uint8_t(valueData()[0]) != format::kText) return {};
    uint32_t size;
    std::memcpy(&size, valueData() + 1, 4);
    return std::string_view(valueData() + 5, size);
}

bool StoredEntry::holdsNull() const { return m_deleted || (m_valueBytes == 1 && uint8_t(valueData()[0]) == format::kNull); }

TarnValue StoredEntry::value(const TypeRegistry &types) const {
    if (m_deleted) return {};
    FrameReader reader(valueData(), m_valueBytes, types);
    return reader.readValue();
}

}  // namespace brevlin::tarn
