/*
 * Reduces each catalogue item to a short hash text and uses those texts to decide whether two
 * catalogue snapshots differ. The per-type functions feed an item's fields in a fixed order into a
 * FingerprintBuilder, whose add overloads bring each value to one text form and mix it into a
 * single running hash that text() prints. catalogChanged builds maps of key to fingerprint from
 * both snapshots and compares them. Since stored fingerprints are compared with fresh ones, a
 * change to a number's layout, the field order or a joining character makes unchanged items look
 * changed.
 */
#include "app/library/catalog/Fingerprints.h"

#include <QHash>
#include <charconv>
#include <cmath>

namespace brevlin {

// Splits the scientific form into its bare digits and a decimal point position n, then picks one
// of four layouts by n and the digit count k.
QString numberText(double value) {
    if (std::isnan(value)) return QStringLiteral("NaN");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    if (value == 0) return std::signbit(value) ? QStringLiteral("-0.0") : QStringLiteral("0.0");
    // Shortest round-trip digits, then laid out as the stored fingerprints expect.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const std::string_view sci(buf, size_t(res.ptr - buf));
    const bool negative = sci.front() == '-';
    const size_t ePos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(negative ? 1 : 0, ePos - (negative ? 1 : 0)))
        if (c != '.') digits.push_back(c);
    int exponent = 0;
    // from_chars accepts a leading minus but no plus, so a plus sign is stepped over first.
    std::from_chars(sci.data() + ePos + 1 + (sci[ePos + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exponent);
    const int k = int(digits.size());
    const int n = exponent + 1;  // position of the decimal point
    std::string out = negative ? "-" : "";
    // A whole number: zeros fill up to the point. 1e20 has k = 1 and n = 21, so it is still
    // written out in full, while 1e21 has n = 22 and takes the exponent form.
    if (k <= n && n <= 21) {
        out += digits + std::string(size_t(n - k), '0') + ".0";
    } else if (0 < n && n <= 21) {
        // The point falls inside the digits: 7.25 has digits 725 and n = 1, giving 7.25.
        out += digits.substr(0, size_t(n)) + '.' + digits.substr(size_t(n));
    } else if (-6 < n && n <= 0) {
        // Small values get -n zeros after the point: 0.001 has n = -2 and gives 0.001. 1e-6 (n =
        // -5) is the smallest power of ten written this way; 1e-7 (n = -6) goes to the exponent
        // form.
        out += "0." + std::string(size_t(-n), '0') + digits;
    } else {
        out += digits.substr(0, 1);
        if (k > 1) out += '.' + digits.substr(1);
        out += 'e';
        out += n - 1 >= 0 ? '+' : '-';
        out += std::to_string(std::abs(n - 1));
    }
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

// The closing separator keeps field borders in the hash, so "ab", "c" and "a", "bc" feed different
// sequences.
FingerprintBuilder &FingerprintBuilder::add(QStringView text) {
    for (QChar c : text) unit(c.unicode());
    separator();
    return *this;
}

// Must feed the same code units as the QStringView overload, so that a string hashes alike
// whichever type holds it; hence the UTF-8 is turned into UTF-16 here.
FingerprintBuilder &FingerprintBuilder::add(const Text &text) {
    // Texts hold valid UTF-8; decoding in place spares a QString per field.
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const auto *end = p + text.size();
    while (p < end) {
        const unsigned char b = *p;
        if (b < 0x80) {
            unit(b);
            ++p;
            continue;
        }
        char32_t cp;
        int len;
        if ((b & 0xE0) == 0xC0) cp = b & 0x1F, len = 2;
        else if ((b & 0xF0) == 0xE0) cp = b & 0x0F, len = 3;
        else cp = b & 0x07, len = 4;
        // The bound on p + i keeps a sequence cut short at the end from being read past the
        // buffer.
        for (int i = 1; i < len && p + i < end; ++i) cp = (cp << 6) | (p[i] & 0x3F);
        p += len;
        // Code points above the 16-bit range become a surrogate pair, as in a QString: U+1F600
        // leaves 0xF600, which gives 0xD83D and 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            unit(char16_t(0xD800 + (cp >> 10)));
            unit(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            unit(char16_t(cp));
        }
    }
    separator();
    return *this;
}

FingerprintBuilder &FingerprintBuilder::add(std::optional<qint64> value) {
    // An absent value feeds the separator alone and so stays distinct from 0, which feeds the
    // digit as well.
    if (!value) return add(QStringView());
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, *value);
    for (const char *c = buf; c < res.ptr; ++c) unit(char16_t(*c));
    separator();
    return *this;
}

// The explicit optional matters: a bare integer would convert to double in preference, and 1000
// would be hashed as "1000.0".
FingerprintBuilder &FingerprintBuilder::add(const DateTime &time) { return add(std::optional<qint64>(time.millisSinceEpoch())); }

QString FingerprintBuilder::text() const {
    // Every item of every sync is fingerprinted: the digits are laid out by hand.
    static constexpr char kDigits[] = "0123456789abcdef";
    QString out(16, Qt::Uninitialized);
    QChar *d = out.data();
    // Takes the highest four bits first and keeps leading zeros, so the text is 16 digits long for
    // any hash.
    for (int i = 0; i < 16; ++i) d[i] = QLatin1Char(kDigits[(m_hash >> (60 - 4 * i)) & 0xF]);
    return out;
}

QString itemFingerprint(const QStringList &values) {
    FingerprintBuilder b;
    for (const auto &v : values) b.add(v);
    return b.text();
}

QString categoryFingerprint(const MediaCategory &category) { return FingerprintBuilder().add(category.name).text(); }

// The series id is not hashed; it serves as the key beside the fingerprint.
QString seriesFingerprint(const Series &s) {
    return FingerprintBuilder().add(s.name).add(s.icon).add(s.cover).add(s.categoryId).add(s.rating).add(s.added).text();
}

QString movieFingerprint(const Movie &m) {
    return FingerprintBuilder()
        .add(m.name).add(m.icon).add(m.cover).add(m.categoryId).add(m.rating).add(m.added).add(m.containerExtension)
        .text();
}

QString liveStreamFingerprint(const LiveStream &s) {
    // The ids are joined into one field, as in "3;7", so their order counts.
    QString categories;
    for (qsizetype i = 0; i < s.categoryIds.size(); ++i) {
        if (i) categories += ';';
        categories += s.categoryIds[i].toString();
    }
    // Absent headers and an empty header map both leave this text empty and give the same
    // fingerprint.
    QString headers;
    if (s.httpHeaders) {
        for (auto it = s.httpHeaders->begin(); it != s.httpHeaders->end(); ++it) {
            if (it != s.httpHeaders->begin()) headers += '&';
            headers += it.key() + '=' + it.value();
        }
    }
    return FingerprintBuilder()
        .add(s.name).add(s.url).add(s.iconUrl).add(s.categoryId).add(categories).add(s.channelId).add(s.displayName)
        .add(s.tvArchive).add(s.tvArchiveDuration).add(headers)
        .text();
}

QString liveStreamKey(const LiveStream &stream) { return stream.streamId ? stream.streamId->toString() : stream.name.toString(); }

namespace {

template <typename Item, typename Key, typename Print>
QHash<QString, QString> fingerprintMap(const QList<Item> &items, Key key, Print print) {
    QHash<QString, QString> map;
    map.reserve(items.size());
    // insert overwrites, so channels without an id that share a name collapse into one entry.
    for (const Item &item : items) map.insert(key(item), print(item));
    return map;
}

template <typename Item, typename Key, typename Print>
bool sameItemLists(const QList<Item> &a, const QList<Item> &b, Key key, Print print) {
    // Lists that still share one buffer through Qt's implicit sharing have the same elements,
    // which spares hashing them all. Different buffers prove nothing, so those go on to the full
    // comparison.
    if (a.size() == b.size() && a.constData() == b.constData()) return true;
    return fingerprintMap(a, key, print) == fingerprintMap(b, key, print);
}

}  // namespace

bool catalogChanged(const CatalogSnapshot &fresh, const CatalogSnapshot &shown) {
    // Evaluation stops at the first list that differs. A change in a field that its fingerprint
    // leaves out goes unnoticed here.
    return !sameItemLists(fresh.movies, shown.movies, movieKey, movieFingerprint) ||
           !sameItemLists(fresh.series, shown.series, seriesKey, seriesFingerprint) ||
           !sameItemLists(fresh.liveStreams, shown.liveStreams, liveStreamKey, liveStreamFingerprint) ||
           !sameItemLists(fresh.movieCategories, shown.movieCategories, categoryKey, categoryFingerprint) ||
           !sameItemLists(fresh.seriesCategories, shown.seriesCategories, categoryKey, categoryFingerprint) ||
           !sameItemLists(fresh.liveCategories, shown.liveCategories, categoryKey, categoryFingerprint);
}

}  // namespace brevlin
