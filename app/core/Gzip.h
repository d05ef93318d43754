#pragma once
// Recognising gzip data, and inflating it under a cap on what it inflates to, so a small body
// cannot grow past a limit (a "gzip bomb"). The one place of the gzip test and of the cap that
// downloaded playlists inflate under.

#include <QByteArray>
#include <QByteArrayView>
#include <functional>
#include <memory>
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

// Inflates gzip (or zlib) data that arrives in pieces, handing `output` at most 65536 bytes at a
// time, so memory stays within what `output` keeps plus one buffer however far a small piece
// inflates. `output` may throw to stop; that exception leaves feed() as it is. Concatenated gzip
// members are all read. feed() throws FormatError for data that is not gzip, finish() for a
// stream cut short (no data at all included).
class GzipInflater {
public:
    explicit GzipInflater(std::function<void(QByteArrayView)> output);
    ~GzipInflater();
    GzipInflater(const GzipInflater &) = delete;
    GzipInflater &operator=(const GzipInflater &) = delete;
    void feed(QByteArrayView compressed);
    void finish() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Inflates gzip (or zlib) data into the sink, feeding 65536-byte input chunks. Throws
// FormatError for data that is not gzip or is cut short, and for output over the cap.
QByteArray gunzipCapped(QByteArrayView compressed, qint64 limit = SizeCappedByteSink::kDefaultLimit);

// At least 3 bytes, the first two being the gzip magic 0x1F 0x8B.
bool isGzipBytes(QByteArrayView bytes);

}  // namespace brevlin
