#include "app/core/Gzip.h"

#include <memory>
#include <string>
#include <zlib.h>

namespace brevlin {

void SizeCappedByteSink::add(QByteArrayView chunk) {
    if (m_buffer.size() + chunk.size() > m_limit)
        throw FormatError("Decompressed data is over " + std::to_string(m_limit) + " bytes");
    m_buffer.append(chunk.data(), chunk.size());
}

bool isGzipBytes(QByteArrayView bytes) { return bytes.size() >= 3 && uchar(bytes[0]) == 0x1f && uchar(bytes[1]) == 0x8b; }

QByteArray gunzipCapped(QByteArrayView compressed, qint64 limit) {
    constexpr qsizetype kInputChunk = 65536;
    constexpr qsizetype kOutputChunk = 65536;
    SizeCappedByteSink sink(limit);
    z_stream zs{};
    if (inflateInit2(&zs, 15 + 32) != Z_OK) throw FormatError("Cannot start decompression");
    std::unique_ptr<z_stream, int (*)(z_stream *)> guard(&zs, inflateEnd);
    QByteArray out(kOutputChunk, Qt::Uninitialized);
    qsizetype offset = 0;
    int rc = Z_OK;
    while (true) {
        if (zs.avail_in == 0 && offset < compressed.size()) {
            const qsizetype n = std::min(kInputChunk, compressed.size() - offset);
            zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed.data() + offset));
            zs.avail_in = uInt(n);
            offset += n;
        }
        zs.next_out = reinterpret_cast<Bytef *>(out.data());
        zs.avail_out = uInt(out.size());
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) throw FormatError("Invalid gzip data");
        const qsizetype produced = out.size() - qsizetype(zs.avail_out);
        if (produced > 0) sink.add(QByteArrayView(out.constData(), produced));
        if (rc == Z_STREAM_END) {
            // Another gzip member may follow.
            if (zs.avail_in == 0 && offset >= compressed.size()) break;
            if (inflateReset(&zs) != Z_OK) throw FormatError("Invalid gzip data");
            continue;
        }
        if (rc == Z_BUF_ERROR && produced == 0 && zs.avail_in == 0 && offset >= compressed.size())
            throw FormatError("Truncated gzip data");
    }
    return sink.takeBytes();
}

}  // namespace brevlin
