/*
 * Inflates gzip or zlib data piece by piece through one fixed buffer and passes each filled part
 * to a callback. gunzipCapped points that callback at the capped sink, so an exception from the
 * sink travels up through feed and ends the work early. The zlib state lives on between feeds, and
 * finish must follow the last one, because only it tells a complete stream from one cut short.
 */
#include "app/core/Gzip.h"

#include <memory>
#include <string>
#include <zlib.h>

namespace brevlin {

void SizeCappedByteSink::add(QByteArrayView chunk) {
    // Tested before the append, so the buffer stays within the limit; a total exactly equal to it
    // is accepted.
    if (m_buffer.size() + chunk.size() > m_limit)
        throw FormatError("Decompressed data is over " + std::to_string(m_limit) + " bytes");
    m_buffer.append(chunk.data(), chunk.size());
}

bool isGzipBytes(QByteArrayView bytes) { return bytes.size() >= 3 && uchar(bytes[0]) == 0x1f && uchar(bytes[1]) == 0x8b; }

struct GzipInflater::State {
    z_stream zs{};
    std::function<void(QByteArrayView)> output;
    QByteArray buffer = QByteArray(65536, Qt::Uninitialized);
    bool atMemberEnd = false;  // the last member ended; more input starts another one
    ~State() { inflateEnd(&zs); }
};

GzipInflater::GzipInflater(std::function<void(QByteArrayView)> output) : m_state(std::make_unique<State>()) {
    m_state->output = std::move(output);
    // 15 is the largest window, and adding 32 makes zlib detect a gzip or zlib header by itself.
    if (inflateInit2(&m_state->zs, 15 + 32) != Z_OK) throw FormatError("Cannot start decompression");
}

GzipInflater::~GzipInflater() = default;

void GzipInflater::feed(QByteArrayView compressed) {
    State &s = *m_state;
    z_stream &zs = s.zs;
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed.data()));
    zs.avail_in = uInt(compressed.size());
    while (true) {
        if (s.atMemberEnd) {
            // The reset waits for more input, so a stream that ends here keeps atMemberEnd set for
            // finish().
            if (zs.avail_in == 0) break;
            if (inflateReset(&zs) != Z_OK) throw FormatError("Invalid gzip data");
            s.atMemberEnd = false;
        }
        zs.next_out = reinterpret_cast<Bytef *>(s.buffer.data());
        zs.avail_out = uInt(s.buffer.size());
        const uInt inBefore = zs.avail_in;
        const int rc = inflate(&zs, Z_NO_FLUSH);
        // Z_BUF_ERROR only means no progress was possible, as when the last pass filled the buffer
        // exactly and used up the input.
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) throw FormatError("Invalid gzip data");
        const qsizetype produced = s.buffer.size() - qsizetype(zs.avail_out);
        if (produced > 0) s.output(QByteArrayView(s.buffer.constData(), produced));
        if (rc == Z_STREAM_END) {
            s.atMemberEnd = true;
            continue;
        }
        // A full buffer may hold back more output; otherwise the input is used up.
        if (zs.avail_out != 0 || (produced == 0 && zs.avail_in == inBefore)) break;
    }
    zs.next_in = nullptr;
}

void GzipInflater::finish() const {
    if (!m_state->atMemberEnd) throw FormatError("Truncated gzip data");
}

QByteArray gunzipCapped(QByteArrayView compressed, qint64 limit) {
    constexpr qsizetype kInputChunk = 65536;
    SizeCappedByteSink sink(limit);
    GzipInflater inflater([&sink](QByteArrayView piece) { sink.add(piece); });
    // Empty input skips the loop, and finish() then throws because atMemberEnd starts false.
    for (qsizetype offset = 0; offset < compressed.size(); offset += kInputChunk)
        inflater.feed(compressed.sliced(offset, std::min(kInputChunk, compressed.size() - offset)));
    inflater.finish();
    return sink.takeBytes();
}

}  // namespace brevlin
