#pragma once
// Decodes frames and typed values from a byte image, never reading past its readable end
// (FORMAT.md). Decoding errors inside a frame whose checksum matched are thrown as
// TarnError(corrupt); a frame that is short or fails its checksum is reported as none.

#include "app/boxstore/engine/Frame.h"

#include <QByteArray>
#include <cstdint>
#include <optional>

namespace brevlin::tarn {

class BoxCipher;
class KeyIndex;
class TypeRegistry;

class FrameReader {
public:
    FrameReader(const char *data, int64_t length, const TypeRegistry &types);

    std::optional<Frame> readFrame(const BoxCipher *cipher, int64_t frameOffset);
    TarnKey readKey();
    TarnValue readValue();

    uint8_t readByte();
    uint32_t readUint32();
    double readDouble();
    // A copy of the next n bytes.
    QByteArray readBytes(int64_t n);
    // The next n bytes, checked to be strict UTF-8.
    QByteArray readUtf8(int64_t n);
    void skip(int64_t n);
    // Throws "Not enough bytes available." unless n bytes lie before the readable end.
    void require(int64_t n) const;

    int64_t offset() const { return m_offset; }
    int64_t availableBytes() const { return m_end - m_offset; }

private:
    const char *m_data;
    int64_t m_length;
    const TypeRegistry &m_types;
    int64_t m_end;
    int64_t m_offset = 0;
};

// Applies the frames of an image to the index in file order (no change events). Returns -1 when
// every byte was read, else the offset of the first bad frame; the frames before it are applied.
int64_t parseFrames(const char *data, int64_t length, KeyIndex &index, const TypeRegistry &types,
                    const BoxCipher *cipher);

// Whether the bytes are strict UTF-8 (no overlong forms, surrogates or code points past U+10FFFF).
bool isValidUtf8(const char *data, int64_t n);

}  // namespace brevlin::tarn
