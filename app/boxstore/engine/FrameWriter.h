#pragma once
// Encodes frames and typed values into one growable buffer (FORMAT.md).

#include "app/boxstore/engine/Frame.h"
#include "app/boxstore/engine/StoredEntry.h"

#include <QByteArray>
#include <cstdint>
#include <memory>

namespace brevlin::tarn {

class BoxCipher;
class TypeRegistry;

class FrameWriter {
public:
    // Room for `initialBytes` at first; a buffer of megabytes is taken in huge pages (LargeBlock.h).
    explicit FrameWriter(const TypeRegistry &types, int64_t initialBytes = 4096);
    ~FrameWriter();
    FrameWriter(const FrameWriter &) = delete;
    FrameWriter &operator=(const FrameWriter &) = delete;

    // Appends one frame (encrypting its value under `cipher` when given); returns its length L.
    // Throws TarnError(argument) for a key or value the format cannot hold; the writer is then
    // left with a partial frame and must be discarded.
    uint32_t writeFrame(const Frame &frame, const BoxCipher *cipher);
    // Where the parts of a frame just written lie; valid until the writer is written to again.
    struct WrittenFrame {
        uint32_t length;
        KeyView key;
        const char *value;  // the encoded value in clear; null for a deletion
        uint32_t valueBytes;
    };
    // writeFrame of `key` with `value`, a deletion when `value` is null.
    WrittenFrame appendFrame(const TarnKey &key, const TarnValue *value, const BoxCipher *cipher);
    void writeKey(const TarnKey &key);
    void writeValue(const TarnValue &value);

    void writeByte(uint8_t b);
    void writeUint32(uint32_t v);
    void writeDouble(double v);
    void writeRaw(const char *data, int64_t n);
    void writeUtf8WithLength(const QByteArray &utf8);

    // Room for n more bytes: grown to the smallest power of two >= 2 * (offset + n).
    void ensureCapacity(int64_t n);
    const char *data() const { return m_buffer; }
    int64_t offset() const { return m_offset; }
    int64_t capacity() const { return m_capacity; }
    QByteArray toBytes() const { return QByteArray(m_buffer, qsizetype(m_offset)); }
    // Starts over at offset 0, keeping the buffer.
    void reset() { m_offset = 0; }

private:
    const TypeRegistry &m_types;
    std::unique_ptr<FrameWriter> m_plain;  // an encrypted frame's value in clear, reused
    char *m_buffer;  // from allocateLargeBlock, m_capacity bytes
    int64_t m_capacity = 0;
    int64_t m_offset = 0;
};

}  // namespace brevlin::tarn
