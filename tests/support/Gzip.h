#pragma once
// gzip for test data.

#include <QByteArray>
#include <zlib.h>

namespace brevlin::test {

// Runs one deflate call over all of `in` with `flush`, returning what it wrote.
inline QByteArray deflateStep(z_stream &zs, const QByteArray &in, int flush) {
    QByteArray out(int(deflateBound(&zs, uLong(in.size()))) + 64, '\0');
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
    zs.avail_in = uInt(in.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, flush);
    out.resize(out.size() - qsizetype(zs.avail_out));
    return out;
}

// gzip-compresses bytes (one member), for tests of gzip bodies and inflation.
inline QByteArray gzipBytes(const QByteArray &plain) {
    z_stream zs{};
    deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    QByteArray out = deflateStep(zs, plain, Z_FINISH);
    deflateEnd(&zs);
    return out;
}

// A gzip member of `mebibytes` MiB of zeros, about 1 KiB per MiB: made in milliseconds by
// repeating one fully flushed compressed MiB (a flush resets the dictionary, so every further
// MiB compresses to the same bytes), with the trailer computed for the whole.
inline QByteArray gzipZeros(int mebibytes) {
    const QByteArray unit(1 << 20, '\0');
    z_stream zs{};
    deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    const QByteArray first = deflateStep(zs, unit, Z_FULL_FLUSH);
    const QByteArray repeated = deflateStep(zs, unit, Z_FULL_FLUSH);
    QByteArray last = deflateStep(zs, {}, Z_FINISH);
    deflateEnd(&zs);
    last.chop(8);  // the trailer of two MiB; the real one follows

    QByteArray out = first;
    uLong crc = crc32(0, reinterpret_cast<const Bytef *>(unit.constData()), uInt(unit.size()));
    const uLong unitCrc = crc;
    for (int i = 1; i < mebibytes; ++i) {
        out += repeated;
        crc = crc32_combine(crc, unitCrc, z_off_t(unit.size()));
    }
    out += last;
    const quint32 size = quint32(quint64(mebibytes) << 20);
    for (quint32 v : {quint32(crc), size})
        for (int b = 0; b < 4; ++b) out += char((v >> (8 * b)) & 0xff);
    return out;
}

}  // namespace brevlin::test
