#pragma once
// Small helpers shared by the engine's tests: hex bytes, and one frame encoded or decoded.

#include "app/boxstore/engine/BoxCipher.h"
#include "app/boxstore/engine/Crc32.h"
#include "app/boxstore/engine/FileSystem.h"
#include "app/boxstore/engine/FrameReader.h"
#include "app/boxstore/engine/FrameWalk.h"
#include "app/boxstore/engine/FrameWriter.h"
#include "app/boxstore/engine/KeyIndex.h"
#include "app/boxstore/engine/TarnError.h"
#include "app/boxstore/engine/TypeRegistry.h"

#include <QByteArray>
#include <QString>
#include <cstring>
#include <optional>

namespace brevlin::tarn::test {

// "0F 00 | 01" -> bytes; blanks and bars are ignored.
inline QByteArray hex(const char *text) {
    QByteArray digits;
    for (const char *p = text; *p; ++p)
        if (std::isxdigit(uchar(*p))) digits += *p;
    return QByteArray::fromHex(digits);
}

// A file of the given bytes, read as opening reads files; it fails with an io error "read failed"
// at `failAt`, and may claim to be longer than it is, as a file cut short while it is read.
class BytesFile final : public FileHandle {
public:
    explicit BytesFile(QByteArray bytes, int64_t failAt = -1, int64_t claimedSize = -1)
        : m_bytes(std::move(bytes)), m_failAt(failAt), m_claimedSize(claimedSize < 0 ? m_bytes.size() : claimedSize) {}
    int64_t size() override { return m_claimedSize; }
    QByteArray read(int64_t offset, int64_t length) override {
        if (m_failAt >= 0 && offset + length > m_failAt) throw TarnError(TarnErrorKind::io, QStringLiteral("read failed"));
        return m_bytes.mid(qsizetype(offset), qsizetype(length));
    }
    void write(int64_t, const char *, int64_t) override {}
    void truncate(int64_t) override {}
    void sync() override {}

private:
    QByteArray m_bytes;
    int64_t m_failAt;
    int64_t m_claimedSize;
};

inline const TypeRegistry &builtInTypes() {
    static const TypeRegistry types;
    return types;
}

inline QByteArray encodeFrame(const Frame &frame, const BoxCipher *cipher = nullptr) {
    FrameWriter writer(builtInTypes());
    writer.writeFrame(frame, cipher);
    return writer.toBytes();
}

inline QByteArray encodeValue(const TarnValue &value) {
    FrameWriter writer(builtInTypes());
    writer.writeValue(value);
    return writer.toBytes();
}

inline TarnValue decodeValue(const QByteArray &bytes) {
    FrameReader reader(bytes.constData(), bytes.size(), builtInTypes());
    return reader.readValue();
}

// A frame as a box keeps it, encoded as a box would: `value` under `key`, a deletion without one.
inline StoredEntryPtr storedEntry(const TarnKey &key, const std::optional<TarnValue> &value, int levels) {
    FrameWriter writer(builtInTypes());
    const FrameWriter::WrittenFrame w = writer.appendFrame(key, value ? &*value : nullptr, nullptr);
    return StoredEntry::make(w.key, w.value, w.valueBytes, !value, w.length, value ? levels : 0);
}
inline StoredEntryPtr storedEntry(KeyIndex &index, const TarnKey &key, const std::optional<TarnValue> &value) {
    FrameWriter writer(builtInTypes());
    const FrameWriter::WrittenFrame w = writer.appendFrame(key, value ? &*value : nullptr, nullptr);
    return index.newEntry(w.key, w.value, w.valueBytes, !value, w.length);
}
inline TarnValue valueOf(const StoredEntry *frame) { return frame->value(builtInTypes()); }

// A frame around the bytes between length and checksum, with a checksum that matches whatever
// they are (continued from `seed`, an encrypted box's keyCrc).
inline QByteArray sealFrame(const QByteArray &body, uint32_t seed = 0) {
    QByteArray frame(4, '\0');
    frame += body;
    const uint32_t length = uint32_t(frame.size() + 4);
    std::memcpy(frame.data(), &length, 4);
    const uint32_t crc = crc32(frame.constData(), size_t(frame.size()), seed);
    frame.append(reinterpret_cast<const char *>(&crc), 4);
    return frame;
}

// A frame of int key 1 around typed value bytes (or, with a seed, encrypted ones).
inline QByteArray frameAround(const QByteArray &valueBytes, uint32_t seed = 0) {
    return sealFrame(QByteArray("\x00\x01\x00\x00\x00", 5) + valueBytes, seed);
}

}  // namespace brevlin::tarn::test
