#pragma once
// Inflating gzip data under a cap on what it inflates to, so a small body cannot grow past a
// limit (a "gzip bomb").

#include <QByteArray>
#include <QByteArrayView>
#include <functional>
#include <stdexcept>
#include <utility>

namespace brevlin {

// Thrown when a decompressed body grows past its cap: "Decompressed data is over <limit> bytes".
class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Collects a decompressor's output and refuses to grow past `limit` (150 MiB by default).
class SizeCappedByteSink {
public:
    static constexpr qint64 kDefaultLimit = 157'286'400;
    explicit SizeCappedByteSink(qint64 limit = kDefaultLimit) : m_limit(limit) {}
    void add(QByteArrayView chunk);  // throws FormatError when the total would exceed the limit
    QByteArray takeBytes() { return std::exchange(m_buffer, {}); }
    qint64 size() const { return m_buffer.size(); }
    qint64 limit() const { return m_limit; }

private:
    QByteArray m_buffer;
    qint64 m_limit;
};

// Inflates gzip (or zlib) data into the sink, feeding 65536-byte input chunks and handing the
// sink at most one output buffer at a time, so memory stays within the cap plus one buffer
// however far one small input chunk inflates. Concatenated gzip members are all read. Throws
// FormatError for data that is not gzip or is cut short, and for output over the cap.
QByteArray gunzipCapped(QByteArrayView compressed, qint64 limit = SizeCappedByteSink::kDefaultLimit);

// The same inflation without collecting: each output buffer (at most 65536 bytes) goes to
// `consume`, which returns false to stop early. Throws FormatError as gunzipCapped does, once
// more than `limit` bytes in all would be handed on (the output before that has been handed on).
void inflateGzipChunks(QByteArrayView compressed, qint64 limit, const std::function<bool(QByteArrayView)> &consume);
bool looksGzipped(QByteArrayView data);

}  // namespace brevlin
