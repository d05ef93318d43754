#pragma once
// The text of catalogue record fields: immutable UTF-8 in 16 bytes.
//
// A catalogue holds hundreds of thousands of records with a handful of texts each, so a field
// costs what a QString costs inline (24 bytes plus a UTF-16 copy) many times over. A `Text` is
// 16 bytes and takes one of three forms:
// - up to 15 bytes inline (ids, category ids, short names): no allocation;
// - an owned, reference-counted block with the bytes (copies share it);
// - a slice of a shared immutable block (a `TextSource` such as a downloaded playlist, or the
//   entries of an opened box through a `TextSlicer`): no copy at all; the slice keeps the whole
//   block alive.
// The bytes are always valid UTF-8: malformed input becomes U+FFFD on the way in, as decoding
// to QString would have made it. Copies are cheap and safe to hand between threads (the counts
// are atomic). Screens see a QString: the conversion decodes at the UI edge.
//
// `OptionalText` is the same 16 bytes with room for "absent", read like std::optional.

#include "app/core/SharedBlock.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHashFunctions>
#include <QString>
#include <QStringView>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <optional>

namespace brevlin {

class TextSource;
class TextArena;
class TextSlicer;
class OptionalText;

class Text {
public:
    Text() noexcept { setInlineSize(0); }
    Text(const QString &s) : Text(QStringView(s)) {}  // NOLINT: records take QStrings as they are
    explicit Text(QStringView s);
    Text(const char *utf8) : Text(fromUtf8(utf8)) {}  // NOLINT: literals in code and tests
    // The bytes, copied; malformed UTF-8 becomes U+FFFD.
    static Text fromUtf8(QByteArrayView utf8);
    // The bytes, copied, for a caller that has checked them already. REQUIRES: valid UTF-8.
    static Text fromValidUtf8(QByteArrayView validUtf8) { return copyOf(validUtf8); }
    // The same for at most 15 bytes at `p`, which has 16 readable bytes (a text inside an opened
    // box's entry, whose block may be read past its end): made inline, without a call or a copy
    // of unknown length. REQUIRES: valid UTF-8, n <= 15.
    static Text shortFromPadded(const char *p, qsizetype n) noexcept {
        Text t;
        uint64_t w[2];
        std::memcpy(w, p, 16);
        if (n < 8) {
            w[0] &= n ? ~uint64_t(0) >> (64 - 8 * n) : 0;
            w[1] = 0;
        } else {
            w[1] &= n > 8 ? ~uint64_t(0) >> (64 - 8 * (n - 8)) : 0;
        }
        std::memcpy(t.m_raw, w, 16);
        t.m_raw[15] = static_cast<unsigned char>(n);
        return t;
    }

    Text(const Text &o) noexcept : Text(o, Copy{}) {}
    Text(Text &&o) noexcept {
        std::memcpy(m_raw, o.m_raw, sizeof m_raw);
        o.setInlineSize(0);
        if (isNoneTag()) setInlineSize(0);
    }
    Text &operator=(const Text &o) noexcept {
        if (this != &o) {
            Text copy(o);
            swap(copy);
        }
        return *this;
    }
    // Spelled out rather than a move and a swap: a decoded record assigns every field so.
    Text &operator=(Text &&o) noexcept {
        if (this != &o) {
            if (isLong()) releaseBlock(block());
            std::memcpy(m_raw, o.m_raw, sizeof m_raw);
            o.setInlineSize(0);
            if (isNoneTag()) setInlineSize(0);
        }
        return *this;
    }
    ~Text() {
        if (isLong()) releaseBlock(block());
    }

    qsizetype size() const noexcept { return isLong() ? qsizetype(longSize()) : isNoneTag() ? 0 : m_raw[15]; }
    bool isEmpty() const noexcept { return size() == 0; }
    const char *data() const noexcept {
        return isLong() ? block()->base + offset() : reinterpret_cast<const char *>(m_raw);
    }
    QByteArrayView utf8() const noexcept { return QByteArrayView(data(), size()); }
    QString toString() const { return QString::fromUtf8(data(), size()); }
    operator QString() const { return toString(); }  // NOLINT: decoded where the UI needs it

    friend bool operator==(const Text &a, const Text &b) noexcept {
        const qsizetype n = a.size();
        return n == b.size() && (n == 0 || std::memcmp(a.data(), b.data(), size_t(n)) == 0);
    }
    friend bool operator==(const Text &a, QStringView b) noexcept;
    friend bool operator==(const Text &a, const QString &b) noexcept { return a == QStringView(b); }
    friend bool operator==(const Text &a, const char *utf8) noexcept { return a.utf8() == QByteArrayView(utf8); }
    friend size_t qHash(const Text &t, size_t seed = 0) noexcept { return qHashBits(t.data(), size_t(t.size()), seed); }

    void swap(Text &o) noexcept {
        unsigned char tmp[16];
        std::memcpy(tmp, m_raw, 16);
        std::memcpy(m_raw, o.m_raw, 16);
        std::memcpy(o.m_raw, tmp, 16);
    }

private:
    friend class TextSource;
    friend class TextArena;
    friend class TextSlicer;
    friend class OptionalText;
    struct Copy {};
    struct None {};
    static_assert(std::endian::native == std::endian::little, "the tag byte is the size's top byte");
    static constexpr unsigned char kLongTag = 0x80;
    static constexpr unsigned char kNoneTag = 0x40;
    static constexpr qsizetype kInlineCapacity = 15;

    // A copy is never "absent": only an OptionalText keeps that tag (it copies its own).
    Text(const Text &o, Copy) noexcept {
        std::memcpy(m_raw, o.m_raw, sizeof m_raw);
        if (o.isLong()) block()->refs.fetch_add(1, std::memory_order_relaxed);
        else if (isNoneTag()) setInlineSize(0);
    }
    explicit Text(None) noexcept {
        std::memset(m_raw, 0, sizeof m_raw);
        m_raw[15] = kNoneTag;
    }
    // Takes over one reference of `block`.
    Text(SharedBlock *block, uint32_t offset, uint32_t size) noexcept {
        std::memcpy(m_raw, &block, sizeof block);
        std::memcpy(m_raw + 8, &offset, 4);
        const uint32_t tagged = size | (uint32_t(kLongTag) << 24);
        std::memcpy(m_raw + 12, &tagged, 4);
    }
    // Valid UTF-8, copied inline or into a new block.
    static Text copyOf(QByteArrayView validUtf8);

    void setInlineSize(qsizetype n) noexcept {
        std::memset(m_raw, 0, sizeof m_raw);
        m_raw[15] = static_cast<unsigned char>(n);
    }
    bool isLong() const noexcept { return (m_raw[15] & kLongTag) != 0; }
    bool isNoneTag() const noexcept { return m_raw[15] == kNoneTag; }
    SharedBlock *block() const noexcept {
        SharedBlock *b;
        std::memcpy(&b, m_raw, sizeof b);
        return b;
    }
    uint32_t offset() const noexcept {
        uint32_t v;
        std::memcpy(&v, m_raw + 8, 4);
        return v;
    }
    uint32_t longSize() const noexcept {
        uint32_t v;
        std::memcpy(&v, m_raw + 12, 4);
        return v & 0x7fffffffu;
    }

    alignas(8) unsigned char m_raw[16];
};

static_assert(sizeof(Text) == 16);

// A shared immutable buffer that texts can slice without copying (a downloaded playlist).
class TextSource {
public:
    explicit TextSource(QByteArray bytes);
    TextSource(const TextSource &o) noexcept : m_block(o.m_block) { m_block->refs.fetch_add(1, std::memory_order_relaxed); }
    TextSource &operator=(const TextSource &) = delete;
    ~TextSource() { releaseBlock(m_block); }

    QByteArrayView bytes() const noexcept;
    // `part` must lie inside bytes(). Short parts are copied inline and malformed UTF-8 into an
    // owned block; everything else shares the buffer.
    Text slice(QByteArrayView part) const;

private:
    SharedBlock *m_block;
};

// Copies of texts that come and go together (the records of a list being decoded), packed into
// shared blocks: one allocation serves a few hundred texts instead of one each. A block stays
// while any text of it does, so a few texts kept from a dropped list hold a few blocks; not for
// texts kept one by one. One thread; the texts it makes go anywhere.
class TextArena {
public:
    TextArena() = default;
    ~TextArena();
    TextArena(const TextArena &) = delete;
    TextArena &operator=(const TextArena &) = delete;

    // REQUIRES: valid UTF-8.
    Text copyOf(QByteArrayView validUtf8);

private:
    SharedBlock *m_block = nullptr;  // the block being filled, one reference of it
    uint32_t m_used = 0;
};

// Texts that slice blocks someone else filled (the entries of an opened box), for many texts
// made at once on one thread: the references are taken from the block a few hundred at a time,
// so threads slicing one block do not contend for its count at every text.
class TextSlicer {
public:
    TextSlicer() = default;
    ~TextSlicer() { finish(); }
    TextSlicer(const TextSlicer &) = delete;
    TextSlicer &operator=(const TextSlicer &) = delete;

    // REQUIRES: `part` is valid UTF-8 inside the block's bytes, at most 4 GB from its base; the
    // caller holds a reference of the block while it calls.
    Text slice(SharedBlock *block, QByteArrayView part);
    // Gives back the references taken and not handed out.
    void finish() noexcept;

private:
    SharedBlock *m_block = nullptr;
    int32_t m_credit = 0;  // references of m_block taken and not yet handed to a text
};

class OptionalText {
public:
    OptionalText() noexcept : m_text(Text::None{}) {}
    OptionalText(std::nullopt_t) noexcept : OptionalText() {}
    OptionalText(Text t) noexcept : m_text(std::move(t)) {}
    OptionalText(const QString &s) : m_text(s) {}
    OptionalText(const char *utf8) : m_text(utf8) {}
    OptionalText(const std::optional<QString> &s) : OptionalText() {
        if (s) m_text = Text(*s);
    }
    OptionalText(const OptionalText &o) : m_text(o.has_value() ? Text(o.m_text) : Text(Text::None{})) {}
    OptionalText(OptionalText &&o) noexcept
        : m_text(o.has_value() ? Text(std::move(o.m_text)) : Text(Text::None{})) {}
    OptionalText &operator=(const OptionalText &o) {
        OptionalText copy(o);
        m_text.swap(copy.m_text);
        return *this;
    }
    OptionalText &operator=(OptionalText &&o) noexcept {
        OptionalText moved(std::move(o));
        m_text.swap(moved.m_text);
        return *this;
    }
    OptionalText &operator=(std::nullopt_t) noexcept {
        reset();
        return *this;
    }

    bool has_value() const noexcept { return !m_text.isNoneTag(); }
    explicit operator bool() const noexcept { return has_value(); }
    const Text &operator*() const noexcept { return m_text; }  // empty when absent
    const Text *operator->() const noexcept { return &m_text; }
    const Text &value() const noexcept { return m_text; }
    Text value_or(Text fallback) const { return has_value() ? m_text : std::move(fallback); }
    void reset() noexcept {
        Text none(Text::None{});
        m_text.swap(none);
    }
    std::optional<QString> toOptionalString() const {
        return has_value() ? std::optional<QString>(m_text.toString()) : std::nullopt;
    }

    friend bool operator==(const OptionalText &a, const OptionalText &b) noexcept {
        return a.has_value() == b.has_value() && a.m_text == b.m_text;
    }
    friend bool operator==(const OptionalText &a, std::nullopt_t) noexcept { return !a.has_value(); }
    friend bool operator==(const OptionalText &a, const Text &b) noexcept { return a.has_value() && a.m_text == b; }
    friend bool operator==(const OptionalText &a, QStringView b) noexcept { return a.has_value() && a.m_text == b; }
    friend bool operator==(const OptionalText &a, const QString &b) noexcept { return a.has_value() && a.m_text == b; }
    friend bool operator==(const OptionalText &a, const char *b) noexcept { return a.has_value() && a.m_text == b; }
    // Spelled out: std::optional's own template would compare an absent one as unequal.
    friend bool operator==(const OptionalText &a, const std::optional<QString> &b) noexcept {
        return b ? a == *b : !a.has_value();
    }

private:
    Text m_text;
};

static_assert(sizeof(OptionalText) == 16);

// Readable test failures.
void PrintTo(const Text &t, std::ostream *os);
void PrintTo(const OptionalText &t, std::ostream *os);

}  // namespace brevlin
