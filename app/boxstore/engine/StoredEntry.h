#pragma once
// An entry of an open box: one frame of its file as the box keeps it in memory, in one piece of
// memory holding the frame's length and offset, the skip-list links of the key index, the key's
// bytes and the value's encoded bytes (in clear, also in an encrypted box). The value is decoded
// when it is read, so an open box costs little more than its payload; the bytes were checked when
// they were read or written.
//
// An entry written while the box is open has a heap allocation of its own. The entries loaded
// when the box opens are packed into shared blocks (EntryArena): one allocation serves thousands
// of entries, and records decoded from the values can slice the block (Text) rather than copy
// their texts out of it. A block lives while any entry or text of it does. An encrypted box's
// values are decrypted straight into its entries' blocks; a plain box's entries point into the
// file's image instead, which then lives as long as they do (a block of its own).
//
// Key views. A KeyView is a key as its encoding holds it (an int, or UTF-8 bytes), valid while
// the bytes it points to live; KeyBytes turns a TarnKey into one. Views are ordered as keys are:
// ints before texts, ints ascending, texts by their UTF-16 code units.

#include "app/boxstore/engine/TarnValue.h"
#include "app/core/SharedBlock.h"

#include <cstdint>
#include <string_view>
#include <utility>

namespace brevlin::tarn {

class TypeRegistry;

struct KeyView {
    bool text = false;
    uint32_t intKey = 0;
    const char *utf8 = nullptr;
    uint8_t size = 0;

    TarnKey toKey() const;
};

// Negative, zero or positive as a sorts before, with or after b. Inline: every step of an index
// search makes one comparison.
inline int compareKeys(const KeyView &a, const KeyView &b) {
    if (a.text != b.text) return a.text ? 1 : -1;
    if (!a.text) return a.intKey < b.intKey ? -1 : a.intKey > b.intKey ? 1 : 0;
    const int n = a.size < b.size ? a.size : b.size;
    for (int i = 0; i < n; ++i) {
        const auto x = uint8_t(a.utf8[i]), y = uint8_t(b.utf8[i]);
        if (x == y) continue;
        // UTF-8 bytes sort by code point. UTF-16 differs in one place: characters from U+E000 to
        // U+FFFF (lead bytes EE and EF) come after those past U+FFFF (lead bytes F0 to F4), whose
        // surrogates lie at D800 to DFFF. Valid UTF-8 with an equal prefix puts both strings at
        // the same kind of byte, so two lead bytes meet here or none does.
        if (x >= 0xEE && y >= 0xEE && (x >= 0xF0) != (y >= 0xF0)) return x >= 0xF0 ? -1 : 1;
        return x < y ? -1 : 1;
    }
    return int(a.size) - int(b.size);
}

inline bool operator==(const KeyView &a, const KeyView &b) { return compareKeys(a, b) == 0; }
struct KeyViewLess {
    bool operator()(const KeyView &a, const KeyView &b) const { return compareKeys(a, b) < 0; }
};

// The encoded form of a key. A key the format cannot hold (isStorable() false) is no key of any
// box: its view is empty and lookups with it find nothing.
class KeyBytes {
public:
    explicit KeyBytes(const TarnKey &key);
    KeyBytes(const KeyBytes &) = delete;  // the view points into this object
    KeyBytes &operator=(const KeyBytes &) = delete;
    bool storable() const { return m_storable; }
    const KeyView &view() const { return m_view; }

private:
    KeyView m_view;
    bool m_storable = true;
    char m_utf8[255];
};

class StoredEntry;

// Shares a StoredEntry; the engine runs on one thread (entries made by the opening threads are
// handed over when those are joined), so the count is plain.
class StoredEntryPtr {
public:
    StoredEntryPtr() = default;
    StoredEntryPtr(std::nullptr_t) {}
    StoredEntryPtr(const StoredEntryPtr &o) : m_p(o.m_p) { retain(); }
    StoredEntryPtr(StoredEntryPtr &&o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
    StoredEntryPtr &operator=(StoredEntryPtr o) noexcept {
        std::swap(m_p, o.m_p);
        return *this;
    }
    ~StoredEntryPtr() { drop(); }

    // Takes over a reference that `release()` handed out.
    static StoredEntryPtr adopt(StoredEntry *p) {
        StoredEntryPtr out;
        out.m_p = p;
        return out;
    }
    // A further reference to an entry held elsewhere.
    static StoredEntryPtr share(StoredEntry *p) {
        StoredEntryPtr out;
        out.m_p = p;
        out.retain();
        return out;
    }
    StoredEntry *release() { return std::exchange(m_p, nullptr); }

    StoredEntry *get() const { return m_p; }
    StoredEntry *operator->() const { return m_p; }
    StoredEntry &operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    bool operator==(const StoredEntryPtr &o) const { return m_p == o.m_p; }

private:
    inline void retain();
    inline void drop();
    StoredEntry *m_p = nullptr;
};

class StoredEntry {
public:
    // `levels` skip-list links (0 for a deletion frame, which is never linked); `value` holds the
    // encoded value (type id byte first), nothing for a deletion.
    static StoredEntryPtr make(const KeyView &key, const char *value, uint32_t valueBytes, bool deleted,
                               uint32_t length, int levels);
    StoredEntry(const StoredEntry &) = delete;
    StoredEntry &operator=(const StoredEntry &) = delete;

    KeyView keyView() const {
        return m_text ? KeyView{true, 0, bytes(), m_keyBytes} : KeyView{false, m_intKey, nullptr, 0};
    }
    TarnKey key() const { return keyView().toKey(); }
    bool deleted() const { return m_deleted; }
    // The block the entry lives in; null for an entry of its own. Its value lies in the block's
    // bytes (from its base on), which after the value stay readable for at least
    // EntryArena::kReadPastBytes (see there).
    SharedBlock *block() const { return m_block; }
    const char *valueData() const { return m_value; }
    uint32_t valueSize() const { return m_valueBytes; }
    // The UTF-8 of a text value (checked when it was read or written); a null view for any
    // other value and for a deletion.
    std::string_view textValue() const;
    // The decoded value; null for a deletion and for a stored null.
    TarnValue value(const TypeRegistry &types) const;
    bool holdsNull() const;

    uint32_t length() const { return m_length; }
    int64_t offset() const { return m_offset; }  // -1 until written
    void setOffset(int64_t offset) { m_offset = offset; }

    // Skip-list links, owned by the key index: `levels()` allocated, `linkedLevels()` in use.
    int levels() const { return m_levels; }
    int linkedLevels() const { return m_linked; }
    void setLinkedLevels(int n) { m_linked = uint8_t(n); }
    StoredEntry *&next(int level) { return links()[level]; }
    StoredEntry *next(int level) const { return links()[level]; }

private:
    friend class StoredEntryPtr;
    friend class EntryArena;
    StoredEntry() = default;
    static void destroy(StoredEntry *entry) noexcept;
    StoredEntry **links() const { return reinterpret_cast<StoredEntry **>(const_cast<StoredEntry *>(this + 1)); }
    const char *bytes() const { return reinterpret_cast<const char *>(links() + m_levels); }

    SharedBlock *m_block = nullptr;  // the memory of the entry itself
    const char *m_value = nullptr;
    uint32_t m_refs = 0;
    uint32_t m_length = 0;
    int64_t m_offset = -1;
    uint32_t m_valueBytes = 0;
    uint32_t m_intKey = 0;
    uint8_t m_keyBytes = 0;
    uint8_t m_levels = 0;
    uint8_t m_linked = 0;
    bool m_text = false;
    bool m_deleted = false;
};
static_assert(sizeof(StoredEntry) % alignof(StoredEntry *) == 0, "links follow the header");

// Packs the entries of a box being opened, or of a large batch written, into shared blocks. One
// thread; the blocks outlive the arena for as long as their entries (or texts sliced from them)
// do. An arena over a backing block (a file's image) makes entries whose values lie in it,
// uncopied: each of its blocks holds the backing for as long as it lives, and its base is the
// backing's, so that a value is sliced from the entry's block as any other.
class EntryArena {
public:
    // Every block keeps this many bytes readable past the last entry in it, so that a reader
    // that loads a few bytes past the end of a value (a SIMD JSON parser) stays in the block.
    static constexpr uint32_t kReadPastBytes = 64;

    explicit EntryArena(SharedBlock *backing = nullptr) : m_backing(backing) {}
    ~EntryArena();
    EntryArena(const EntryArena &) = delete;
    EntryArena &operator=(const EntryArena &) = delete;

    // The entry: its value is the `valueBytes` at `value`, copied into the block. `levels` as for
    // StoredEntry::make. Over a backing block, `value` must lie in the backing and is kept where it is;
    // a value written where valueRoom said is kept there too.
    StoredEntryPtr make(const KeyView &key, const char *value, uint32_t valueBytes, bool deleted, uint32_t length,
                        int levels);
    // Room in the block for the value of the next entry made, of key `key` and `levels` links, to
    // be written there at most `maxBytes` long (a value deciphered straight into its place). Only
    // in an arena without a backing block.
    char *valueRoom(const KeyView &key, int levels, uint32_t maxBytes);

private:
    // Room for an entry's header and value in the block being filled, or in a new one.
    void reserve(size_t header, size_t value);
    // Gives the kernel back the untouched pages of the block being filled.
    void releaseUnused();
    char *room() const;  // the usable bytes of the block being filled

    SharedBlock *const m_backing;
    SharedBlock *m_block = nullptr;  // the block being filled, one reference of it
    size_t m_used = 0;  // headers fill [0, m_used) of its room
    size_t m_top = 0;   // values fill [m_top, capacity), followed by the block's read-past bytes
    size_t m_nextBytes = 0;
    const char *m_room = nullptr;  // the last valueRoom, at the top of the block, and its bytes
    uint32_t m_roomBytes = 0;
};

inline void StoredEntryPtr::retain() {
    if (m_p) ++m_p->m_refs;
}
inline void StoredEntryPtr::drop() {
    if (m_p && --m_p->m_refs == 0) StoredEntry::destroy(std::exchange(m_p, nullptr));
}

}  // namespace brevlin::tarn
