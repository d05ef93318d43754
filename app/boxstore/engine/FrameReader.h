#pragma once
// Decodes frames and typed values from a byte image, never reading past its readable end
// (FORMAT.md). Decoding errors inside a frame whose checksum matched are thrown as
// TarnError(corrupt); a frame that is short or fails its checksum is reported as none. Walking a
// whole image into a key index is FrameWalk.h.

#include "app/boxstore/engine/Frame.h"
#include "app/boxstore/engine/StoredEntry.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace brevlin::tarn {

class BoxCipher;
class TypeRegistry;

// A frame checked as readFrame checks it, its value validated but not decoded.
struct FrameParts {
    uint32_t length;
    KeyView key;        // into the image
    const char *value;  // the encoded value in clear: into the image, or into the caller's buffer
    uint32_t valueBytes;
    bool deleted;
};

class FrameReader {
public:
    FrameReader(const char *data, int64_t length, const TypeRegistry &types);

    std::optional<Frame> readFrame(const BoxCipher *cipher, int64_t frameOffset);
    // The frame at the reader's offset, or none for a bad frame; throws what readFrame throws. An
    // encrypted value is decrypted into `plain` (grown as needed).
    std::optional<FrameParts> readFrameParts(const BoxCipher *cipher, std::vector<char> &plain);
    // The same, with an encrypted value decrypted into room(key, n): n bytes of room (the
    // ciphertext's length, which the plaintext with its padding takes), asked for once the key
    // has been read. A room at the encrypted bytes themselves (the caller's own writable image)
    // has the value deciphered in place, over its IV and ciphertext.
    using PlainRoom = std::function<char *(const KeyView &key, int64_t n)>;
    std::optional<FrameParts> readFrameParts(const BoxCipher *cipher, const PlainRoom &room);
    TarnKey readKey();
    KeyView readKeyView();
    TarnValue readValue();
    // Moves past the next typed value, failing exactly where readValue would.
    void skipValue();

    uint8_t readByte();
    uint32_t readUint32();
    double readDouble();
    // A copy of the next n bytes.
    QByteArray readBytes(int64_t n);
    // The next n bytes, checked to be strict UTF-8.
    QByteArray readUtf8(int64_t n);
    void skip(int64_t n);
    // Throws unless the next n bytes (which must lie before the readable end) are strict UTF-8.
    void checkUtf8(int64_t n) const;
    // Throws "Not enough bytes available." unless n bytes lie before the readable end.
    void require(int64_t n) const;

    int64_t offset() const { return m_offset; }
    void seek(int64_t offset) { m_offset = offset; }
    int64_t availableBytes() const { return m_end - m_offset; }
    // Reading stops at `end` from here on (bytes of a file that is still being read into).
    void limitTo(int64_t end) { m_end = end; }

private:
    const char *m_data;
    int64_t m_length;
    const TypeRegistry &m_types;
    int64_t m_end;
    int64_t m_offset = 0;
};

}  // namespace brevlin::tarn
