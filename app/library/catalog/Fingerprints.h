#pragma once
// Fingerprints of catalogue items: a 64-bit FNV-1a hash over the UTF-16 code units of the fields
// that lists show, each value followed by the separator 0x1F, written as 16 lower-case hex
// digits. The cache keeps one per item (the list signature) so that a sync rewrites only what
// changed, and the home screen uses them to tell whether a refreshed catalogue differs.
//
// Values take the text forms the stored fingerprints were made with: absent values empty,
// integers and times (milliseconds since the epoch) in decimal, reals in the shortest text that
// reads back as the same real, always with a fraction part or an exponent (numberText).

#include "app/core/DateTime.h"
#include "app/records/ContentRecords.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdint>
#include <optional>

namespace brevlin {

// 7 gives "7.0", 7.25 "7.25", 1e21 "1e+21", 1e-7 "1e-7"; "NaN", "Infinity", "-Infinity".
QString numberText(double value);

class FingerprintBuilder {
public:
    FingerprintBuilder &add(QStringView text);
    FingerprintBuilder &add(const QString &text) { return add(QStringView(text)); }
    FingerprintBuilder &add(const Text &text);
    FingerprintBuilder &add(const OptionalText &text) { return add(*text); }
    FingerprintBuilder &add(std::optional<qint64> value);
    FingerprintBuilder &add(const OptionalBox<qint64> &value) { return add(value.toOptional()); }
    FingerprintBuilder &add(double value) { return add(numberText(value)); }
    FingerprintBuilder &add(const DateTime &time);
    QString text() const;

private:
    void unit(char16_t u) { m_hash = (m_hash ^ u) * 0x100000001b3ULL; }
    void separator() { unit(0x1F); }
    uint64_t m_hash = 0xcbf29ce484222325ULL;
};

QString itemFingerprint(const QStringList &values);
QString categoryFingerprint(const MediaCategory &category);
QString seriesFingerprint(const Series &series);
QString movieFingerprint(const Movie &movie);
QString liveStreamFingerprint(const LiveStream &stream);

// The stream id, or the name when the channel has none.
QString liveStreamKey(const LiveStream &stream);
inline QString movieKey(const Movie &movie) { return movie.streamId; }
inline QString seriesKey(const Series &series) { return series.seriesId; }
inline QString categoryKey(const MediaCategory &category) { return category.id; }

// True when any list differs by its map of key to fingerprint (a repeated key counts by its
// last item; order does not matter).
bool catalogChanged(const CatalogSnapshot &fresh, const CatalogSnapshot &shown);

}  // namespace brevlin
