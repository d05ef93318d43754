/*
 * Decodes keys, typed values and whole frames through one cursor, m_offset, bounded by m_end. The
 * small reads check the bound with require before they touch memory, and the key and value readers
 * are built on them. readFrameParts tests a frame's length and checksum first, then pulls m_end in
 * to the frame's content while it reads the key and validates the value. A bad frame leaves the
 * cursor at its start; a good one moves it to the next frame. readFrame decodes the value in a
 * second pass over the bytes just validated.
 */
#include "app/boxstore/engine/FrameReader.h"

#include "app/boxstore/engine/BoxCipher.h"
#include "app/boxstore/engine/Crc32.h"
#include "app/boxstore/engine/Format.h"
#include "app/boxstore/engine/TarnError.h"
#include "app/boxstore/engine/TypeRegistry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <simdjson.h>

namespace brevlin::tarn {

using namespace format;

namespace {
[[noreturn]] void corrupt(const QString &message) { throw TarnError(TarnErrorKind::corrupt, message); }

// 3.9 gives 3 and -3.9 gives -3; NaN and infinities throw. Larger finite values are clamped
// because casting a double outside int64_t's range is undefined behaviour. The upper literal
// rounds to 2^63 as a double, hence >=.
int64_t truncateToInt(double d) {
    if (!std::isfinite(d)) corrupt(QStringLiteral("Cannot read %1 as an int.").arg(d));
    if (d >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (d <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return int64_t(d);  // truncates toward zero
}
}  // namespace

// The bytes and the registry are referenced, not copied, so both must outlive the reader.
FrameReader::FrameReader(const char *data, int64_t length, const TypeRegistry &types)
    : m_data(data), m_length(length), m_types(types), m_end(length) {}

void FrameReader::require(int64_t n) const {
    // Comparing n with the remaining bytes, rather than adding it to m_offset, cannot overflow for
    // a huge n.
    if (n < 0 || m_end - m_offset < n) throw TarnError(TarnErrorKind::corrupt, QStringLiteral("Not enough bytes available."));
}

void FrameReader::skip(int64_t n) {
    require(n);
    m_offset += n;
}

uint8_t FrameReader::readByte() {
    require(1);
    return uint8_t(m_data[m_offset++]);
}

uint32_t FrameReader::readUint32() {
    require(4);
    uint32_t v;
    // Frames are packed, so the number may lie at an unaligned address; memcpy allows that and
    // takes the bytes in host order.
    std::memcpy(&v, m_data + m_offset, 4);
    m_offset += 4;
    return v;
}

double FrameReader::readDouble() {
    require(8);
    double v;
    std::memcpy(&v, m_data + m_offset, 8);
    m_offset += 8;
    return v;
}

QByteArray FrameReader::readBytes(int64_t n) {
    require(n);
    QByteArray out(m_data + m_offset, qsizetype(n));
    m_offset += n;
    return out;
}

namespace {
// Most keys and many texts are ASCII, which is valid UTF-8: a word-wise test of their high bits
// spares the call into the vector check, whose set-up weighs on short texts.
bool isAscii(const char *p, size_t n) {
    uint64_t high = 0;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        high |= w;
    }
    for (; i < n; ++i) high |= uint8_t(p[i]);
    // The mask picks the top bit of each of the eight bytes. Tail bytes were ORed into the lowest
    // one, so this single test covers them too.
    return (high & 0x8080808080808080ULL) == 0;
}
}  // namespace

// Leaves the cursor where it is; callers advance it themselves, relying on the bound checked here.
void FrameReader::checkUtf8(int64_t n) const {
    require(n);
    // Every text of a box is checked as it opens: simdjson's vector check (the same strict
    // UTF-8) takes a fifth of the time of a byte-wise one on texts with a few accents.
    const char *p = m_data + m_offset;
    if (!isAscii(p, size_t(n)) && !simdjson::validate_utf8(p, size_t(n)))
        corrupt(QStringLiteral("Invalid UTF-8 in a stored text."));
}

QByteArray FrameReader::readUtf8(int64_t n) {
    checkUtf8(n);
    return readBytes(n);
}

KeyView FrameReader::readKeyView() {
    const uint8_t type = readByte();
    if (type == kIntKey) return KeyView{false, readUint32(), nullptr, 0};
    if (type == kTextKey) {
        const uint8_t n = readByte();
        checkUtf8(n);
        m_offset += n;
        // The view points into the reader's bytes. For 1, 3, 'a', 'b', 'c' the cursor is now past
        // 'c', and stepping back 3 gives the address of 'a'.
        return KeyView{true, 0, m_data + m_offset - n, n};
    }
    corrupt(QStringLiteral("Unsupported key type. Frame might be corrupted."));
}

TarnKey FrameReader::readKey() { return readKeyView().toKey(); }

void FrameReader::skipValue() {
    // The switch consumes the id byte, which readValue needs to see again in the default case.
    const int64_t start = m_offset;
    switch (readByte()) {
    case kNull: return;
    // The number is converted, not just skipped, because readValue throws on a non-finite one.
    case kInt: truncateToInt(readDouble()); return;
    case kDouble: skip(8); return;
    case kBool: skip(1); return;
    case kText: {
        const uint32_t n = readUint32();
        checkUtf8(n);
        m_offset += n;
        return;
    }
    case kBytes: skip(readUint32()); return;
    default:
        // The rarer kinds are decoded and dropped, so that they fail as reading them fails.
        m_offset = start;
        readValue();
        return;
    }
}

TarnValue FrameReader::readValue() {
    const uint8_t id = readByte();
    switch (id) {
    case kNull: return {};
    case kInt: return TarnValue(truncateToInt(readDouble()));
    case kDouble: return TarnValue(readDouble());
    case kBool: return TarnValue(readByte() != 0);
    case kText: return TarnValue::fromUtf8(readUtf8(readUint32()));
    case kBytes: return TarnValue(readBytes(readUint32()));
    case kIntList: {
        const uint32_t n = readUint32();
        // Checked before the list is sized, so a count the frame cannot hold throws instead of
        // allocating gigabytes. The widening keeps n * 8 from wrapping at 32 bits.
        require(int64_t(n) * 8);
        IntList list(n);
        for (auto &v : list) v = truncateToInt(readDouble());
        return TarnValue(std::move(list));
    }
    case kDoubleList: {
        const uint32_t n = readUint32();
        require(int64_t(n) * 8);
        DoubleList list(n);
        // An empty vector's data() may be null, which memcpy must never be given.
        if (n) std::memcpy(list.data(), m_data + m_offset, size_t(n) * 8);
        m_offset += int64_t(n) * 8;
        return TarnValue(std::move(list));
    }
    case kBoolList: {
        const uint32_t n = readUint32();
        require(n);
        BoolList list(n);
        for (uint32_t i = 0; i < n; ++i) list[i] = m_data[m_offset + i] != 0;
        m_offset += n;
        return TarnValue(std::move(list));
    }
    case kTextList: {
        const uint32_t n = readUint32();
        TextList list;
        for (uint32_t i = 0; i < n; ++i) list << QString::fromUtf8(readUtf8(readUint32()));
        return TarnValue(std::move(list));
    }
    case kList: {
        const uint32_t n = readUint32();
        ValueList list;
        // Elements vary in size, so the count cannot be checked up front; a list that is too short
        // throws at the first element missing.
        for (uint32_t i = 0; i < n; ++i) list.push_back(readValue());
        return TarnValue(std::move(list));
    }
    case kMap: {
        const uint32_t n = readUint32();
        TarnMap map;
        for (uint32_t i = 0; i < n; ++i) {
            TarnValue key = readValue();
            TarnValue value = readValue();
            // A repeated key keeps its first position and takes the last value: a=1, b=2, a=3
            // becomes a=3, b=2.
            auto it = std::find_if(map.begin(), map.end(), [&](const TarnMapEntry &e) { return e.key == key; });
            if (it != map.end()) it->value = std::move(value);
            else map.push_back({std::move(key), std::move(value)});
        }
        return TarnValue(std::move(map));
    }
    case kObjectList: {
        const uint32_t n = readUint32();
        const uint8_t nameLength = readByte();
        require(nameLength);
        QString name(nameLength, Qt::Uninitialized);
        // Each byte becomes one UTF-16 unit, as in Latin-1. The cast keeps 0xE9 at U+00E9 where a
        // signed char would be negative.
        for (int i = 0; i < nameLength; ++i) name[i] = QChar(uint8_t(m_data[m_offset + i]));
        m_offset += nameLength;
        std::vector<TarnKey> keys;
        for (uint32_t i = 0; i < n; ++i) keys.push_back(readKey());
        return TarnValue(TarnList(std::move(name), std::move(keys)));
    }
    default: break;
    }
    const AdapterEntry *entry = id > kLastBuiltInId ? m_types.findAdapterForId(id) : nullptr;
    if (!entry)
        corrupt(QStringLiteral("Cannot read, unknown typeId: %1. Did you forget to register an adapter?").arg(id));
    // The adapter reads on from just after the id byte, and whatever follows in a list or map is
    // read from where it stops.
    return entry->adapter->read(*this);
}

std::optional<FrameParts> FrameReader::readFrameParts(const BoxCipher *cipher, std::vector<char> &plain) {
    // The buffer only grows and is reused, so an encrypted frame's parts.value holds only until
    // the next call with the same buffer.
    return readFrameParts(cipher, [&plain](const KeyView &, int64_t n) {
        if (int64_t(plain.size()) < n) plain.resize(size_t(n));
        return plain.data();
    });
}

std::optional<FrameParts> FrameReader::readFrameParts(const BoxCipher *cipher, const PlainRoom &room) {
    if (m_end - m_offset < kLengthBytes) return std::nullopt;
    uint32_t length;
    std::memcpy(&length, m_data + m_offset, 4);
    // The length counts itself and the checksum, so anything under 8 is malformed and would break
    // the subtractions below.
    if (length < kMinFrameLength || m_end - m_offset < int64_t(length)) return std::nullopt;
    const int64_t start = m_offset;
    uint32_t stored;
    std::memcpy(&stored, m_data + start + length - kChecksumBytes, 4);
    // The cipher's keyCrc() enters the checksum, so a mismatched key normally shows as a bad frame
    // before anything is deciphered.
    if (stored != crc32(m_data + start, length - kChecksumBytes, cipher ? cipher->keyCrc() : 0)) return std::nullopt;

    const int64_t outerEnd = m_end;
    m_offset += kLengthBytes;
    // For L = 14 at offset 100, an int key takes 104 to 108, a null value 109 and the checksum 110
    // to 113, so reading ends at 110.
    m_end = start + length - kChecksumBytes;
    FrameParts parts{length, readKeyView(), nullptr, 0, false};
    // Nothing after the key means a deletion; a stored null still has its id byte.
    if (m_offset == m_end) {
        parts.deleted = true;
    } else if (!cipher) {
        const int64_t value = m_offset;
        skipValue();  // bytes the value leaves before the checksum are not part of it
        parts.value = m_data + value;
        parts.valueBytes = uint32_t(m_offset - value);
    } else {
        const int64_t n = m_end - m_offset;
        // The cursor must still be at the encrypted bytes here: callbacks in FrameWalk.cpp return
        // the address at reader.offset() to ask for deciphering in place.
        char *plain = room(parts.key, std::max<int64_t>(n - BoxCipher::kIvLength, 0));
        // A room at the value's own bytes (an image being opened) is deciphered where it lies.
        const int64_t plainLength = plain == m_data + m_offset ? cipher->decryptInPlace(plain, n)
                                                               : cipher->decrypt(m_data + m_offset, n, plain);
        // A reader of its own bounds the value by the plaintext's length, and its final offset is
        // the value's size.
        FrameReader inner(plain, plainLength, m_types);
        inner.skipValue();
        parts.value = plain;
        parts.valueBytes = uint32_t(inner.offset());
    }
    m_end = outerEnd;
    // Set from the frame's length, since the value may end early and the encrypted branch does not
    // move the cursor.
    m_offset = start + length;
    return parts;
}

// Reads at the cursor; frameOffset is only recorded in the result.
std::optional<Frame> FrameReader::readFrame(const BoxCipher *cipher, int64_t frameOffset) {
    std::vector<char> plain;
    const std::optional<FrameParts> parts = readFrameParts(cipher, plain);
    if (!parts) return std::nullopt;
    Frame frame{parts->key.toKey(), {}, parts->deleted, parts->length, frameOffset};
    // An encrypted value lies in the local buffer, so it must be decoded before returning.
    if (!parts->deleted) frame.value = FrameReader(parts->value, parts->valueBytes, m_types).readValue();
    return frame;
}

}  // namespace brevlin::tarn
