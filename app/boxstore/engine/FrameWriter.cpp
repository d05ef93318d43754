/*
 * Turns keys, values and whole frames into bytes appended to one growing buffer. appendFrame lays
 * a frame out as length, key, value and checksum, leaving the place of the length open until the
 * size of the value is known. writeValue recurses into lists and maps and hands the kinds it has
 * no encoding for to a registered adapter, which writes through the same writer. Under a cipher
 * the value is first encoded by a second writer and encrypted from there into the frame. Growth
 * can move the buffer, so positions are held as offsets while writing.
 */
#include "app/boxstore/engine/FrameWriter.h"

#include "app/boxstore/engine/BoxCipher.h"
#include "app/boxstore/engine/Crc32.h"
#include "app/boxstore/engine/Format.h"
#include "app/boxstore/engine/TarnError.h"
#include "app/boxstore/engine/TypeRegistry.h"
#include "app/core/LargeBlock.h"

#include <bit>
#include <cstring>

namespace brevlin::tarn {

using namespace format;

FrameWriter::FrameWriter(const TypeRegistry &types, int64_t initialBytes)
    : m_types(types), m_buffer(static_cast<char *>(allocateLargeBlock(size_t(initialBytes)))), m_capacity(initialBytes) {}

// The block is freed by the size it was allocated with, so m_capacity must stay the exact size of
// m_buffer's block.
FrameWriter::~FrameWriter() { freeLargeBlock(m_buffer, size_t(m_capacity)); }

// Growing moves the bytes written so far to a new block, so a pointer into the buffer taken
// earlier is no longer valid. With 4000 of 4096 bytes used, a request for 200 finds 96 free and
// takes bit_ceil(2 * 4200) = 16384.
void FrameWriter::ensureCapacity(int64_t n) {
    if (m_capacity - m_offset >= n) return;
    const int64_t size = int64_t(std::bit_ceil(uint64_t(2 * (m_offset + n))));
    auto *grown = static_cast<char *>(allocateLargeBlock(size_t(size)));
    std::memcpy(grown, m_buffer, size_t(m_offset));
    freeLargeBlock(m_buffer, size_t(m_capacity));
    m_buffer = grown;
    m_capacity = size;
}

void FrameWriter::writeByte(uint8_t b) {
    ensureCapacity(1);
    m_buffer[m_offset++] = char(b);
}

void FrameWriter::writeUint32(uint32_t v) {
    ensureCapacity(4);
    std::memcpy(m_buffer + m_offset, &v, 4);  // little-endian host
    m_offset += 4;
}

void FrameWriter::writeDouble(double v) {
    ensureCapacity(8);
    std::memcpy(m_buffer + m_offset, &v, 8);
    m_offset += 8;
}

void FrameWriter::writeRaw(const char *data, int64_t n) {
    ensureCapacity(n);
    if (n) std::memcpy(m_buffer + m_offset, data, size_t(n));
    m_offset += n;
}

// The length counts UTF-8 bytes, not characters: "é" is written as the number 2 followed by two
// bytes.
void FrameWriter::writeUtf8WithLength(const QByteArray &utf8) {
    writeUint32(uint32_t(utf8.size()));
    writeRaw(utf8.constData(), utf8.size());
}

void FrameWriter::writeKey(const TarnKey &key) {
    if (key.isInt()) {
        writeByte(kIntKey);
        writeUint32(uint32_t(key.intKey()));
        return;
    }
    // The length of a text key takes one byte, so the key must be known to fit in 255 UTF-8 bytes
    // before this is called; the object list case checks isStorable for that reason.
    const QByteArray utf8 = key.textKey().toUtf8();
    writeByte(kTextKey);
    writeByte(uint8_t(utf8.size()));
    writeRaw(utf8.constData(), utf8.size());
}

void FrameWriter::writeValue(const TarnValue &value) {
    switch (value.kind()) {
    case TarnValueKind::null:
        writeByte(kNull);
        return;
    case TarnValueKind::integer:
        writeByte(kInt);
        // Integers share the eight-byte double layout with numbers; only the tag byte tells the
        // two apart.
        writeDouble(double(value.toInt()));
        return;
    case TarnValueKind::number:
        writeByte(kDouble);
        writeDouble(value.toDouble());
        return;
    case TarnValueKind::boolean:
        writeByte(kBool);
        writeByte(value.toBool() ? 1 : 0);
        return;
    case TarnValueKind::text:
        writeByte(kText);
        writeUtf8WithLength(value.textUtf8());
        return;
    case TarnValueKind::objectList: {
        const TarnList &list = value.objectList();
        // The length of the box name is written as one byte, and each of its characters as one
        // byte too.
        if (list.boxName().size() > 255)
            throw TarnError(TarnErrorKind::argument, QStringLiteral("Cannot write an object list whose box name is longer than 255 characters."));
        writeByte(kObjectList);
        writeUint32(uint32_t(list.keys().size()));
        writeByte(uint8_t(list.boxName().size()));
        for (QChar c : list.boxName()) writeByte(uint8_t(c.unicode()));
        for (const TarnKey &k : list.keys()) {
            if (!k.isStorable())
                throw TarnError(TarnErrorKind::argument, QStringLiteral("Cannot write an object list with the key %1.").arg(k.toString()));
            writeKey(k);
        }
        return;
    }
    case TarnValueKind::bytes:
        writeByte(kBytes);
        writeUint32(uint32_t(value.bytes().size()));
        writeRaw(value.bytes().constData(), value.bytes().size());
        return;
    case TarnValueKind::intList: {
        const IntList &list = value.intList();
        writeByte(kIntList);
        writeUint32(uint32_t(list.size()));
        // Room for the whole list is made at once, so the writes below do not grow the buffer step
        // by step. A list of two takes 1 + 4 + 16 = 21 bytes with its tag and count.
        ensureCapacity(int64_t(list.size()) * 8);
        for (int64_t v : list) writeDouble(double(v));
        return;
    }
    case TarnValueKind::doubleList: {
        const DoubleList &list = value.doubleList();
        writeByte(kDoubleList);
        writeUint32(uint32_t(list.size()));
        // The doubles are copied as they lie in memory, which gives the same bytes as writeDouble
        // called for each.
        writeRaw(reinterpret_cast<const char *>(list.data()), int64_t(list.size()) * 8);
        return;
    }
    case TarnValueKind::boolList: {
        const BoolList &list = value.boolList();
        writeByte(kBoolList);
        writeUint32(uint32_t(list.size()));
        ensureCapacity(int64_t(list.size()));
        // This writes past writeByte and its capacity check, relying on the room made just above.
        for (bool v : list) m_buffer[m_offset++] = v ? 1 : 0;
        return;
    }
    case TarnValueKind::textList:
        writeByte(kTextList);
        writeUint32(uint32_t(value.textList().size()));
        for (const QString &s : value.textList()) writeUtf8WithLength(s.toUtf8());
        return;
    case TarnValueKind::list:
        writeByte(kList);
        writeUint32(uint32_t(value.list().size()));
        // Each element carries its own tag, so a list can mix kinds and nest further lists and
        // maps.
        for (const TarnValue &v : value.list()) writeValue(v);
        return;
    case TarnValueKind::map:
        writeByte(kMap);
        writeUint32(uint32_t(value.map().size()));
        for (const TarnMapEntry &e : value.map()) {
            writeValue(e.key);
            writeValue(e.value);
        }
        return;
    // These kinds have no built-in encoding and leave the switch for the adapter lookup below.
    case TarnValueKind::dateTime:
    case TarnValueKind::plainDateTime:
    case TarnValueKind::bigInteger:
        break;
    }
    const AdapterEntry *entry = m_types.findAdapterForValue(value);
    if (!entry)
        throw TarnError(TarnErrorKind::argument,
                        QStringLiteral("Cannot write, unknown type: %1. Did you forget to register an adapter?").arg(value.typeName()));
    // The adapter's type id stands where a built-in kind has its tag, and the adapter appends its
    // bytes right after it.
    writeByte(entry->typeId);
    entry->adapter->write(*this, value);
}

uint32_t FrameWriter::writeFrame(const Frame &frame, const BoxCipher *cipher) {
    return appendFrame(frame.key, frame.deleted ? nullptr : &frame.value, cipher).length;
}

// The key is checked before anything is written, but a value that cannot be written throws only
// after the key is in the buffer.
FrameWriter::WrittenFrame FrameWriter::appendFrame(const TarnKey &key, const TarnValue *value, const BoxCipher *cipher) {
    const KeyBytes keyBytes(key);
    if (!keyBytes.storable())
        throw TarnError(TarnErrorKind::argument,
                        key.isInt() ? QStringLiteral("Integer keys need to be in the range 0 - 0xFFFFFFFF.")
                                    : QStringLiteral("Text keys can be at most 255 UTF-8 bytes long."));
    const KeyView &k = keyBytes.view();
    const int64_t start = m_offset;
    // The 6 covers the key's tag and either its four-byte integer or the length byte of a text,
    // whose bytes k.size adds.
    ensureCapacity(kLengthBytes + 6 + k.size);
    m_offset += kLengthBytes;
    if (k.text) {
        writeByte(kTextKey);
        writeByte(k.size);
        writeRaw(k.utf8, k.size);
    } else {
        writeByte(kIntKey);
        writeUint32(k.intKey);
    }
    const int64_t valueStart = m_offset;
    const FrameWriter *plain = nullptr;
    if (value) {
        if (!cipher) {
            writeValue(*value);
        } else {
            // The second writer is made at the first encrypted value and kept, so later frames
            // reuse its buffer instead of allocating one each.
            if (!m_plain) m_plain = std::make_unique<FrameWriter>(m_types, kWriterInitialBytes);
            m_plain->reset();
            m_plain->writeValue(*value);
            // The cipher writes straight into this buffer and checks no capacity here, so room
            // must be made first. The capacity of the second writer is at least the length of the
            // clear value.
            ensureCapacity(m_plain->capacity() + 32);
            m_offset += cipher->encrypt(m_plain->data(), m_plain->offset(), m_buffer + m_offset);
            plain = m_plain.get();
        }
    }
    // The length counts the whole frame, itself and the checksum included. An integer key with an
    // unencrypted boolean gives 4 + 5 + 2 + 4 = 15, and the checksum covers the first 11 bytes.
    const uint32_t length = uint32_t(m_offset - start + kChecksumBytes);
    std::memcpy(m_buffer + start, &length, 4);
    // The length must be in place before this, as the checksum covers it. With a cipher the sum
    // starts from the cipher's keyCrc, so it depends on the key as well as on the bytes.
    writeUint32(crc32(m_buffer + start, length - kChecksumBytes, cipher ? cipher->keyCrc() : 0));

    // The pointers are taken only now, after the last write that could move the buffer. A text key
    // is pointed at its copy in the frame, past the tag and length byte, because keyBytes ends
    // with this call.
    WrittenFrame out{length, k, nullptr, 0};
    if (k.text) out.key.utf8 = m_buffer + start + kLengthBytes + 2;
    if (plain) {
        // The clear value lies in the second writer, not in the frame, and is overwritten by the
        // next encrypted value.
        out.value = plain->data();
        out.valueBytes = uint32_t(plain->offset());
    } else if (value) {
        out.value = m_buffer + valueStart;
        out.valueBytes = uint32_t(start + length - kChecksumBytes - valueStart);
    }
    return out;
}

}  // namespace brevlin::tarn
