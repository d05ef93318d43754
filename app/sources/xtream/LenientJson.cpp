/*
 * Reads loosely typed JSON into optional C++ values, noting a warning in a ParseContext where a
 * value does not fit instead of failing. decodeJsonLenient parses the body, the structure readers
 * wrap its objects as JsonFields, and the field readers look up a key there and pass the value to
 * a coercion. To the coercions an absent or null value is none without a warning, while an unfit
 * one is none with a warning. The check functions apply the same rules for the warnings alone.
 * JsonFields holds views into the parser's document, so the parser must outlive it and not parse
 * again meanwhile.
 */
#include "app/sources/xtream/LenientJson.h"

#include "app/core/DateTime.h"
#include "app/sources/json/SourceJson.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <limits>

namespace brevlin {

using simdjson::dom::element_type;

namespace {

constexpr int64_t kMaxEpochMillis = 8'640'000'000'000'000LL;
// Raw values of a body that is no JSON are kept up to this size: enough to see the HTML page a
// panel sent, without a second copy of a large body.
constexpr qsizetype kMaxRawBody = 65536;

QString fromUtf8(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// Gives the shortest text that reads back as the same double, so 0.1 stays "0.1". NaN and the
// infinities are taken out first because to_chars spells them differently.
QString doubleText(double d) {
    if (std::isnan(d)) return QStringLiteral("NaN");
    if (std::isinf(d)) return d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    std::string_view s(buf, size_t(r.ptr - buf));
    QString out = QString::fromLatin1(s.data(), qsizetype(s.size()));
    // A JSON number written with a fraction stays a floating value in text: 5.0, not 5.
    if (s.find_first_of(".e") == std::string_view::npos) out += QStringLiteral(".0");
    return out;
}

// The text of a value for comparisons and raw values: strings unquoted, others as JSON.
QString comparableText(JsonValue v) {
    switch (v.type()) {
    case element_type::STRING: return jsonString(v);
    case element_type::ARRAY:
    case element_type::OBJECT: return jsonMinified(v);
    default: return jsonScalarText(v);
    }
}

bool isNumber(JsonValue v) { return isJsonInt(v) || isJsonUInt(v) || isJsonDouble(v); }
// The caller must have checked isNumber: what is neither signed nor unsigned is read as a double
// unchecked. Integers beyond 2^53 may be rounded.
double numberValue(JsonValue v) {
    if (isJsonInt(v)) return double(v.get_int64().value_unsafe());
    if (isJsonUInt(v)) return double(v.get_uint64().value_unsafe());
    return v.get_double().value_unsafe();
}

// Compares loosely across types: 5 equals 5.0 as numbers, and 5 equals "5" as text. The text "5"
// differs from 5.0, though, whose text is "5.0".
bool sameJson(JsonValue a, JsonValue b) {
    // Decoded strings are valid UTF-8, so equal bytes are equal texts.
    if (a.is_string() && b.is_string()) return a.get_string().value_unsafe() == b.get_string().value_unsafe();
    if (isNumber(a) && isNumber(b)) {
        // Two integers are compared as such because the double route would make 9007199254740993
        // equal to 9007199254740992.
        if (isJsonInt(a) && isJsonInt(b)) return a.get_int64().value_unsafe() == b.get_int64().value_unsafe();
        return numberValue(a) == numberValue(b);
    }
    // Compared as compact text, so the same members in another order count as different.
    if (a.type() == b.type() && (a.is_array() || a.is_object())) return jsonMinified(a) == jsonMinified(b);
    return comparableText(a) == comparableText(b);
}

// A decimal integer with an optional sign, nothing else.
std::optional<qint64> parseDecimalInt(QStringView s) {
    if (s.isEmpty()) return std::nullopt;
    // The sign is stepped over, and a sign with no digit after it is no number.
    qsizetype i = (s[0] == '+' || s[0] == '-') ? 1 : 0;
    if (i == s.size()) return std::nullopt;
    for (qsizetype j = i; j < s.size(); ++j)
        if (s[j] < '0' || s[j] > '9') return std::nullopt;
    bool ok = false;
    const qint64 n = s.toLongLong(&ok);
    // toLongLong reports overflow through ok, so "9223372036854775808", one past the maximum,
    // gives none.
    return ok ? std::optional(n) : std::nullopt;
}

// A finite decimal number; "NaN" and "inf" are no number a field can keep.
std::optional<double> parseDouble(QStringView s) {
    bool ok = false;
    const double d = s.toDouble(&ok);
    return ok && std::isfinite(d) ? std::optional(d) : std::nullopt;
}

// A double's integer part when it has one in 64-bit range.
std::optional<qint64> truncated(double d) {
    if (!std::isfinite(d)) return std::nullopt;
    const double t = std::trunc(d);
    // Tested on the double because the cast is undefined outside the 64-bit range. Truncation goes
    // towards zero: -2.9 becomes -2.
    if (t < -9.223372036854775e18 || t >= 9.223372036854775e18) return std::nullopt;
    return qint64(t);
}

std::optional<DateTime> fromEpochMillis(int64_t ms) {
    // This bound also protects the next line: 8.64e15 times 1000 is 8.64e18, still below the
    // 64-bit limit of about 9.22e18.
    if (ms > kMaxEpochMillis || ms < -kMaxEpochMillis) return std::nullopt;
    return DateTime::fromMicrosChecked(ms * 1000, true);
}

// 1700000000 is taken as seconds and 1700000000000 as milliseconds, and both give the same moment
// in November 2023. Millisecond stamps within 1e11 of zero, which ends in March 1973, are
// therefore read as seconds.
std::optional<DateTime> fromEpochNumber(int64_t n) {
    // Below 1e11 the number counts seconds, else milliseconds.
    if (n > -100'000'000'000LL && n < 100'000'000'000LL) return fromEpochMillis(n * 1000);
    return fromEpochMillis(n);
}

// Reads one slice of a date text. The range test guards the narrowing to int, and out keeps its
// old value on failure.
bool partInt(QStringView s, int &out) {
    auto n = parseDecimalInt(s);
    if (!n || *n < INT_MIN || *n > INT_MAX) return false;
    out = int(*n);
    return true;
}

// Looks at the end of the text alone, for "Z", "+02:00" or "+0200".
bool hasZoneDesignator(QStringView s) {
    const qsizetype n = s.size();
    if (n == 0) return false;
    if (s[n - 1] == 'Z' || s[n - 1] == 'z') return true;
    // The colon test keeps a plain date from matching: in "2019-03-01" the sixth character from
    // the end is '-', but the third from the end is no colon.
    if (n >= 6 && (s[n - 6] == '+' || s[n - 6] == '-') && s[n - 3] == ':') return true;
    if (n >= 5 && (s[n - 5] == '+' || s[n - 5] == '-')) return true;
    return false;
}

// none means that the text does not have this form and the next may be tried; bad means that the
// form fits but names no possible time. Only value comes with a date.
enum class TextTime { none, value, bad };

// The time rule's text forms. Impossible calendar dates (month 0, 31 February, "0000-00-00")
// are no date rather than a carried-over one.
std::pair<TextTime, std::optional<DateTime>> parseTimeText(QStringView s) {
    const qsizetype n = s.size();
    {
        const qsizetype digitsFrom = (n > 0 && s[0] == '-') ? 1 : 0;
        const qsizetype digits = n - digitsFrom;
        bool allDigits = digits > 0;
        for (qsizetype i = digitsFrom; i < n && allDigits; ++i) allDigits = s[i] >= '0' && s[i] <= '9';
        // Other lengths, such as the eight digits of "20190301", are not taken as epochs and go on
        // to the ISO parser. At most 13 digits also means that toLongLong cannot overflow.
        if (allDigits && (digits == 10 || digits == 13)) {
            auto t = fromEpochNumber(s.toLongLong());
            return {t ? TextTime::value : TextTime::bad, t};
        }
    }
    // Reads the parts at their fixed positions. A part that is no number gives none, so the caller
    // falls through to the ISO parser; numbers that form no real date give bad, which ends the
    // search.
    auto civil = [&](bool withTime) -> std::pair<TextTime, std::optional<DateTime>> {
        CivilFields f;
        bool ok = partInt(s.mid(0, 4), f.year) && partInt(s.mid(5, 2), f.month) && partInt(s.mid(8, 2), f.day);
        if (withTime) ok = ok && partInt(s.mid(11, 2), f.hour) && partInt(s.mid(14, 2), f.minute) && partInt(s.mid(17, 2), f.second);
        if (!ok) return {TextTime::none, std::nullopt};
        auto t = DateTime::fromFields(f, true);
        return {t ? TextTime::value : TextTime::bad, t};
    };
    if (n == 10 && s[4] == '-' && s[7] == '-') {
        auto r = civil(false);
        if (r.first != TextTime::none) return r;
    }
    if (n == 19 && s[4] == '-' && s[7] == '-' && (s[10] == ' ' || s[10] == 'T') && s[13] == ':' && s[16] == ':') {
        auto r = civil(true);
        if (r.first != TextTime::none) return r;
    }
    QString iso = s.toString();
    iso.replace(' ', 'T');
    // A text without a zone is taken as UTC. "2019-03-01 10:00" becomes "2019-03-01T10:00Z" before
    // parsing.
    if (!hasZoneDesignator(iso)) iso += 'Z';
    auto t = DateTime::parseIso(iso, true);
    return {t ? TextTime::value : TextTime::bad, t ? std::optional(t->toUtc()) : std::nullopt};
}

// The date and date-time texts panels send ("2019-03-01", "2019-03-01 10:00:00") in plain ASCII
// digits, read without building a QString; none for any other text, which goes the general way.
std::optional<CivilFields> plainCivilText(std::string_view s) {
    const size_t n = s.size();
    // The length must be tested first: it is what makes the fixed indexes here and below valid for
    // a short or empty text.
    if ((n != 10 && n != 19) || s[4] != '-' || s[7] != '-') return std::nullopt;
    if (n == 19 && ((s[10] != ' ' && s[10] != 'T') || s[13] != ':' || s[16] != ':')) return std::nullopt;
    bool ok = true;
    // Keeps reading after a bad character and leaves the verdict in ok. At most four characters
    // are read, so v cannot overflow even on garbage.
    auto part = [&](size_t at, size_t len) {
        int v = 0;
        for (size_t i = at; i < at + len; ++i) {
            ok = ok && s[i] >= '0' && s[i] <= '9';
            v = v * 10 + (s[i] - '0');
        }
        return v;
    };
    CivilFields f;
    f.year = part(0, 4);
    f.month = part(5, 2);
    f.day = part(8, 2);
    if (n == 19) {
        f.hour = part(11, 2);
        f.minute = part(14, 2);
        f.second = part(17, 2);
    }
    return ok ? std::optional(f) : std::nullopt;
}

// Strips four ASCII space characters and returns a view into the same bytes, so nothing is copied.
// Rarer spaces, such as a no-break space, are left to QString::trimmed on the general way.
std::string_view trimmedView(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// The plain decimal integer texts panels send for ids ("12", "-3"), read without building a
// QString; anything else goes the general way.
std::optional<qint64> plainInteger(std::string_view s) {
    const char *b = s.data(), *e = s.data() + s.size();
    // from_chars takes a minus but no plus, so the plus is skipped by hand. "+-3" has to be
    // refused here, or the rest would be read as -3.
    if (b != e && *b == '+') {
        ++b;
        if (b != e && *b == '-') return std::nullopt;
    }
    if (b == e || (*b == '-' && b + 1 == e)) return std::nullopt;
    qint64 n = 0;
    auto r = std::from_chars(b, e, n);
    // r.ptr must reach the end, which refuses "12.5" after its 12. A number too large sets ec and
    // is refused as well.
    if (r.ec != std::errc() || r.ptr != e) return std::nullopt;
    return n;
}

}  // namespace

// Valid for string elements only; the type is not checked here.
QString jsonString(JsonValue v) { return fromUtf8(v.get_string().value_unsafe()); }

QString jsonMinified(JsonValue v) { return QString::fromStdString(simdjson::minify(v)); }

// Numbers keep their kind in the text: 7 gives "7" and 7.0 gives "7.0". Arrays and objects fall to
// the default branch as compact JSON.
QString jsonScalarText(JsonValue v) {
    switch (v.type()) {
    case element_type::STRING: return jsonString(v);
    case element_type::INT64: return QString::number(v.get_int64().value_unsafe());
    case element_type::UINT64: return QString::number(v.get_uint64().value_unsafe());
    case element_type::DOUBLE: return doubleText(v.get_double().value_unsafe());
    case element_type::BOOL: return v.get_bool().value_unsafe() ? QStringLiteral("true") : QStringLiteral("false");
    case element_type::NULL_VALUE: return QStringLiteral("null");
    default: return jsonMinified(v);
    }
}

QString ParseWarning::textForm() const {
    // The four texts go into one arg call, which replaces the markers in a single pass. With
    // chained calls, a "%4" inside a raw value would be taken for a marker.
    return QStringLiteral("ParseWarning(code: %1, jsonPath: %2, rawValue: %3, message: %4)")
        .arg(code, jsonPath, rawValue.value_or(QStringLiteral("null")), message);
}

// Builds the text from the root down by asking the parent first, for example "$.items[2].name". An
// index of 0 or more marks an array step, otherwise the key is used.
QString JsonPath::toString() const {
    if (m_isRoot) return QStringLiteral("$");
    QString out = m_parent ? m_parent->toString() : QStringLiteral("$");
    if (m_index >= 0) return out + '[' + QString::number(m_index) + ']';
    return out + '.' + fromUtf8(m_key);
}

// Path and raw value are turned into texts at once, so a warning stays valid after the parser's
// document is gone.
void ParseContext::addWarning(const char *code, const JsonPath &path, const char *message, std::optional<JsonValue> raw) {
    m_warnings.append(ParseWarning{QString::fromLatin1(code), path.toString(),
                                   raw ? std::optional(comparableText(*raw)) : std::nullopt, QString::fromLatin1(message)});
}

// Copies the list of members in document order, not the values behind them, which stay in the
// parser.
JsonFields::JsonFields(simdjson::dom::object object) {
    for (auto field : object) m_fields.append(Field{field.key, field.value});
}

// The search starts just after the last hit and wraps round, so reading keys in document order
// takes about one comparison each. With three fields and m_hint at 2, it tests 2, 0 and 1. A miss
// compares every field and leaves m_hint where it was.
std::optional<JsonValue> JsonFields::getRaw(std::string_view key) const {
    const qsizetype n = m_fields.size();
    for (qsizetype k = 0; k < n; ++k) {
        qsizetype i = m_hint + k;
        // m_hint and k are both below n, so one subtraction is enough to wrap.
        if (i >= n) i -= n;
        if (m_fields[i].key == key) {
            m_hint = i + 1 < n ? i + 1 : 0;
            return m_fields[i].value;
        }
    }
    return std::nullopt;
}

// Treats null like an absent key. Code that must tell the two apart has to use getRaw.
std::optional<JsonValue> JsonFields::get(std::string_view key) const {
    auto v = getRaw(key);
    if (v && v->is_null()) return std::nullopt;
    return v;
}

// ---- coercions ------------------------------------------------------------------------------

std::optional<bool> coerceBool(std::optional<JsonValue> v, ParseContext &ctx, const JsonPath &path) {
    if (!v || v->is_null()) return std::nullopt;
    if (v->is_bool()) return v->get_bool().value_unsafe();
    // Only 1 and 0 count, 1.0 and 0.0 included; a 2 falls through to the warning.
    if (isNumber(*v)) {
        const double d = numberValue(*v);
        if (d == 1) return true;
        if (d == 0) return false;
    } else if (v->is_string()) {
        const QString s = jsonString(*v).trimmed().toLower();
        // Blank text counts as absent, so it brings no warning.
        if (s.isEmpty()) return std::nullopt;
        if (s == QLatin1String("1") || s == QLatin1String("true")) return true;
        if (s == QLatin1String("0") || s == QLatin1String("false")) return false;
    }
    ctx.addWarning("invalid_bool", path, "Could not parse value as bool.", v);
    return std::nullopt;
}

// Numbers and booleans become text, such as 12 to "12", while arrays and objects give a warning.
// Strings are returned untrimmed.
std::optional<QString> coerceString(std::optional<JsonValue> v, ParseContext &ctx, const JsonPath &path) {
    if (!v || v->is_null()) return std::nullopt;
    if (v->is_string()) return jsonString(*v);
    if (v->is_array() || v->is_object()) {
        ctx.addWarning("invalid_string", path, "Could not parse value as string.", v);
        return std::nullopt;
    }
    return jsonScalarText(*v);
}

std::optional<qint64> coerceInt(std::optional<JsonValue> v, ParseContext &ctx, const JsonPath &path) {
    if (!v || v->is_null()) return std::nullopt;
    if (isJsonInt(*v)) return v->get_int64().value_unsafe();
    if (isJsonDouble(*v)) {
        const double d = v->get_double().value_unsafe();
        // A double past the 64-bit range has no integer to keep: a bad value, not a wrapped one.
        auto t = truncated(d);
        if (!t) {
            ctx.addWarning("invalid_int", path, "Could not parse value as int.", v);
            return std::nullopt;
        }
        // 5.0 becomes 5 silently and 5.7 becomes 5 with a warning: the value is kept in both
        // cases.
        if (double(*t) != d) ctx.addWarning("int_truncated", path, "Value had decimal component and was truncated to int.", v);
        return t;
    }
    if (v->is_string()) {
        // Tries the reading without a QString first; the steps below take what it declines, such
        // as text inside unusual spaces.
        if (auto n = plainInteger(trimmedView(v->get_string().value_unsafe()))) return n;
        const QString s = jsonString(*v).trimmed();
        if (s.isEmpty()) return std::nullopt;
        if (auto n = parseDecimalInt(s)) return n;
        // "12.0" gives 12 and "12.9" gives 12 with a warning. "9223372036854775808" also gets
        // here, since it is no 64-bit integer, but truncated refuses it and it ends as
        // invalid_int.
        if (auto d = parseDouble(s)) {
            // "NaN", "Infinity" and out-of-range numbers are one bad value, not a failed parse.
            if (auto t = truncated(*d)) {
                if (double(*t) != *d)
                    ctx.addWarning("int_truncated", path, "String number had decimal component and was truncated.", v);
                return t;
            }
        }
    }
    // Unsigned numbers above the signed 64-bit range arrive here too, as no branch above takes
    // them.
    ctx.addWarning("invalid_int", path, "Could not parse value as int.", v);
    return std::nullopt;
}

std::optional<double> coerceDouble(std::optional<JsonValue> v, ParseContext &ctx, const JsonPath &path) {
    if (!v || v->is_null()) return std::nullopt;
    if (isNumber(*v)) return numberValue(*v);
    if (v->is_string()) {
        const std::string_view raw = trimmedView(v->get_string().value_unsafe());
        double d = 0;
        auto r = std::from_chars(raw.data(), raw.data() + raw.size(), d);
        // from_chars also accepts "inf" and "nan", hence the isfinite test, and the pointer test
        // refuses trailing text as in "1.5x". A leading plus fails here and is left to
        // parseDouble.
        if (!raw.empty() && r.ec == std::errc() && r.ptr == raw.data() + raw.size() && std::isfinite(d)) return d;
        const QString s = jsonString(*v).trimmed();
        if (s.isEmpty()) return std::nullopt;
        if (auto d = parseDouble(s)) return d;
    }
    ctx.addWarning("invalid_double", path, "Could not parse value as double.", v);
    return std::nullopt;
}

std::optional<DateTime> coerceDateTime(std::optional<JsonValue> v, ParseContext &ctx, const JsonPath &path) {
    if (!v || v->is_null()) return std::nullopt;
    std::optional<DateTime> out;
    bool bad = false;
    if (isJsonInt(*v) || isJsonUInt(*v)) {
        // An unsigned element holds a number past the signed range, far beyond any epoch accepted
        // here.
        if (isJsonUInt(*v)) {
            bad = true;
        } else {
            out = fromEpochNumber(v->get_int64().value_unsafe());
            bad = !out;
        }
    } else if (isJsonDouble(*v)) {
        const double d = v->get_double().value_unsafe();
        if (!std::isfinite(d)) {
            ctx.addWarning("invalid_datetime", path, "Epoch value was not finite.", v);
            return std::nullopt;
        }
        // The fraction is dropped before the choice between seconds and milliseconds, so
        // 1700000000.5 counts as 1700000000 seconds.
        auto t = truncated(d);
        out = t ? fromEpochNumber(*t) : std::nullopt;
        bad = !out;
    } else if (v->is_string()) {
        const std::string_view raw = trimmedView(v->get_string().value_unsafe());
        // This is the length without a minus; whether the characters are digits is settled by
        // plainInteger below. "2019-03-01" also has length 10, fails there and goes on to
        // plainCivilText.
        const size_t digits = raw.size() - (!raw.empty() && raw[0] == '-' ? 1 : 0);
        if (digits == 10 || digits == 13) {
            // A plus is excluded because it was counted in the length: "+123456789" has ten
            // characters but nine digits. parseTimeText allows no plus on an epoch either.
            if (auto n = plainInteger(raw); n && raw[0] != '+') {
                out = fromEpochNumber(*n);
                if (!out) ctx.addWarning("invalid_datetime", path, "Could not parse value as UTC DateTime.", v);
                return out;
            }
        }
        // A text of this form is decided here: an impossible day such as "2019-02-31" is warned
        // about and not offered to the ISO parser.
        if (auto civil = plainCivilText(raw)) {
            out = DateTime::fromFields(*civil, true);
            if (!out) ctx.addWarning("invalid_datetime", path, "Could not parse value as UTC DateTime.", v);
            return out;
        }
        const QString s = jsonString(*v).trimmed();
        if (s.isEmpty()) return std::nullopt;
        // Gets the remaining forms, such as times with a zone or without seconds, and repeats the
        // epoch and date tests on the more widely trimmed text.
        auto [kind, t] = parseTimeText(s);
        out = t;
        bad = kind != TextTime::value;
    } else {
        bad = true;
    }
    // Epochs past the representable range and impossible dates are one bad value each.
    if (bad) ctx.addWarning("invalid_datetime", path, "Could not parse value as UTC DateTime.", v);
    return bad ? std::nullopt : out;
}

// A single value becomes a list of one: "a" gives ["a"]. An empty array gives an empty list, not
// none.
std::optional<QList<QString>> coerceStringList(std::optional<JsonValue> v, ParseContext &ctx, const JsonPath &path) {
    if (!v || v->is_null()) return std::nullopt;
    if (!v->is_array()) {
        auto s = coerceString(v, ctx, path);
        return s ? std::optional(QList<QString>{*s}) : std::nullopt;
    }
    QList<QString> out;
    qsizetype i = 0;
    for (JsonValue item : simdjson::dom::array(v->get_array().value_unsafe())) {
        // Counted before any skip, so that a warning names the position in the document: in [null,
        // "a", {}] the object is reported at index 2.
        const qsizetype index = i++;
        if (item.is_null()) continue;
        if (item.is_array() || item.is_object()) {
            ctx.addWarning("invalid_string", path.index(index), "Could not parse value as string.", item);
            continue;
        }
        out.append(item.is_string() ? jsonString(item) : jsonScalarText(item));
    }
    return out;
}

// Nulls and unfit items are left out, so the list can be shorter than the array and its positions
// need not match. coerceInt warns for the unfit ones and stays silent on null.
std::optional<QList<qint64>> coerceIntList(std::optional<JsonValue> v, ParseContext &ctx, const JsonPath &path) {
    if (!v || v->is_null()) return std::nullopt;
    if (!v->is_array()) {
        auto n = coerceInt(v, ctx, path);
        return n ? std::optional(QList<qint64>{*n}) : std::nullopt;
    }
    QList<qint64> out;
    qsizetype i = 0;
    for (JsonValue item : simdjson::dom::array(v->get_array().value_unsafe())) {
        const JsonPath itemPath = path.index(i++);
        if (auto n = coerceInt(item, ctx, itemPath)) out.append(*n);
    }
    return out;
}

// ---- field readers --------------------------------------------------------------------------

std::optional<bool> readLenientBool(const JsonFields &o, std::string_view key, ParseContext &ctx, const JsonPath &p) {
    // The path for a possible warning is built from the parent's path and this key; the field
    // readers below follow the same pattern.
    return coerceBool(o.get(key), ctx, p.field(key));
}
std::optional<QString> readLenientString(const JsonFields &o, std::string_view key, ParseContext &ctx, const JsonPath &p) {
    auto v = o.get(key);
    if (v && v->is_string()) return jsonString(*v);  // the common case, no path object needed
    return coerceString(v, ctx, p.field(key));
}
std::optional<qint64> readLenientInt(const JsonFields &o, std::string_view key, ParseContext &ctx, const JsonPath &p) {
    auto v = o.get(key);
    // An integer needs no warning, so it returns before a path object is made.
    if (v && isJsonInt(*v)) return v->get_int64().value_unsafe();
    return coerceInt(v, ctx, p.field(key));
}
std::optional<double> readLenientDouble(const JsonFields &o, std::string_view key, ParseContext &ctx, const JsonPath &p) {
    return coerceDouble(o.get(key), ctx, p.field(key));
}
std::optional<DateTime> readLenientDateTime(const JsonFields &o, std::string_view key, ParseContext &ctx, const JsonPath &p) {
    return coerceDateTime(o.get(key), ctx, p.field(key));
}
std::optional<QList<QString>> readStringList(const JsonFields &o, std::string_view key, ParseContext &ctx, const JsonPath &p) {
    return coerceStringList(o.get(key), ctx, p.field(key));
}
// Accepts a lone value as well as an array: 7 and [7] both give a list with 7.
std::optional<QList<qint64>> readCategoryIds(const JsonFields &o, ParseContext &ctx, const JsonPath &p) {
    return coerceIntList(o.get("category_ids"), ctx, p.field("category_ids"));
}

// Warns in the same cases as coerceString, arrays and objects, without building the text of a
// number or boolean. A change to that rule has to be made in both.
void checkLenientString(const JsonFields &o, std::string_view key, ParseContext &ctx, const JsonPath &p) {
    auto v = o.get(key);
    if (v && (v->is_array() || v->is_object())) ctx.addWarning("invalid_string", p.field(key), "Could not parse value as string.", v);
}
// The value is thrown away; the call is made for the warnings that the reader adds to ctx. The
// double and date checks below do the same.
void checkLenientInt(const JsonFields &o, std::string_view key, ParseContext &ctx, const JsonPath &p) {
    (void)readLenientInt(o, key, ctx, p);
}
void checkLenientDouble(const JsonFields &o, std::string_view key, ParseContext &ctx, const JsonPath &p) {
    (void)readLenientDouble(o, key, ctx, p);
}
void checkLenientDateTime(const JsonFields &o, std::string_view key, ParseContext &ctx, const JsonPath &p) {
    (void)readLenientDateTime(o, key, ctx, p);
}
// Gives the warnings of readCategoryIds without building its list.
void checkCategoryIds(const JsonFields &o, ParseContext &ctx, const JsonPath &p) {
    auto v = o.get("category_ids");
    if (!v) return;
    const JsonPath path = p.field("category_ids");
    if (!v->is_array()) {
        (void)coerceInt(v, ctx, path);
        return;
    }
    qsizetype i = 0;
    for (JsonValue item : simdjson::dom::array(v->get_array().value_unsafe())) {
        // Integers cannot cause a warning and are passed over, but i must still advance to keep
        // later indexes right.
        if (isJsonInt(item)) {
            ++i;
            continue;
        }
        (void)coerceInt(item, ctx, path.index(i++));
    }
}

// ---- structure readers ----------------------------------------------------------------------

std::optional<JsonValue> readAliasedField(const JsonFields &o, std::initializer_list<std::string_view> aliases,
                                          ParseContext &ctx, const JsonPath &objectPath) {
    std::optional<JsonValue> chosen;
    std::string_view chosenKey;
    for (std::string_view alias : aliases) {
        auto v = o.get(alias);
        // A null counts as absent, so a null under the first alias lets a later one be chosen.
        if (!v) continue;
        if (!chosen) {
            chosen = v;
            chosenKey = alias;
        } else if (!sameJson(*chosen, *v)) {
            // The first value found stays chosen; later ones are only compared. 5 and "5" agree
            // silently, while 5 and 6 keep 5 and add a warning that carries the path and value of
            // the 6.
            const QString message = QStringLiteral("Conflicting alias values detected. \"%1\" was chosen.").arg(fromUtf8(chosenKey));
            ctx.addWarning(ParseWarning{QStringLiteral("alias_conflict"), objectPath.field(alias).toString(),
                                        comparableText(*v), message});
        }
    }
    return chosen;
}

std::optional<JsonFields> readObject(std::optional<JsonValue> v, ParseContext &ctx, const JsonPath &path) {
    if (!v || v->is_null()) return std::nullopt;
    if (v->is_object()) return JsonFields(v->get_object().value_unsafe());
    ctx.addWarning("invalid_map", path, "Expected an object/map value.", v);
    return std::nullopt;
}

// Falls back to an object without fields, so callers can go on reading and find every key absent.
JsonFields readRootObject(std::optional<JsonValue> v, ParseContext &ctx, const JsonPath &path) {
    return readObject(v, ctx, path).value_or(JsonFields());
}

QList<JsonFields> readObjectList(std::optional<JsonValue> v, ParseContext &ctx, const JsonPath &path) {
    QList<JsonFields> out;
    if (!v || v->is_null()) return out;
    if (v->is_array()) {
        qsizetype i = 0;
        for (JsonValue item : simdjson::dom::array(v->get_array().value_unsafe())) {
            // Counts nulls and skipped items too, so warnings point at the position in the
            // original array.
            const qsizetype index = i++;
            if (item.is_null()) continue;
            if (!item.is_object()) {
                ctx.addWarning("invalid_map", path.index(index), "Expected an object/map value.", item);
                continue;
            }
            out.append(JsonFields(item.get_object().value_unsafe()));
        }
        return out;
    }
    // An object is accepted in place of a list in two shapes: {"1": {...}, "2": {...}} gives its
    // two values in document order, and {"id": 5} becomes a list holding that one object. Either
    // way a warning without a raw value is added.
    if (v->is_object()) {
        const auto object = v->get_object().value_unsafe();
        // Starts false for an empty object, which would otherwise pass as a map of objects. {}
        // thus gives one item without fields.
        bool allObjects = object.size() > 0;
        for (auto field : object) allObjects = allObjects && field.value.is_object();
        if (allObjects) {
            ctx.addWarning("map_values_list_normalized", path, "Object values were normalized into a list of objects.", std::nullopt);
            for (auto field : object) out.append(JsonFields(field.value.get_object().value_unsafe()));
        } else {
            ctx.addWarning("single_object_list_normalized", path, "Single object was normalized into a one-item list.", std::nullopt);
            out.append(JsonFields(object));
        }
        return out;
    }
    ctx.addWarning("invalid_list", path, "Expected a list value.", v);
    return out;
}

JsonFields readRequiredObjectField(const JsonFields &root, std::string_view key, ParseContext &ctx) {
    const JsonPath rootPath = JsonPath::root();
    // get hides nulls, so a null field is reported as missing too. A value of another type is
    // warned about by readRootObject, and both cases return an object without fields.
    auto v = root.get(key);
    if (!v) {
        ctx.addWarning("missing_object_field", rootPath.field(key), "Expected object field is missing.", std::nullopt);
        return {};
    }
    return readRootObject(v, ctx, rootPath.field(key));
}

// ---- decoding -------------------------------------------------------------------------------

namespace detail {

// simdjson may read up to SIMDJSON_PADDING bytes past the end of its input, so that much memory
// must be allocated behind the body. The size does not change, but reserve can move the bytes.
void ensurePadding(QByteArray &body) {
    if (body.capacity() - body.size() < qsizetype(simdjson::SIMDJSON_PADDING))
        body.reserve(body.size() + qsizetype(simdjson::SIMDJSON_PADDING));
}

std::optional<JsonValue> decodeJsonLenient(simdjson::dom::parser &parser, QByteArray &body, ParseContext &ctx) {
    // Must come before constData is taken below, since growing the array would leave an earlier
    // pointer dangling.
    ensurePadding(body);
    JsonValue root;
    const auto error = parseSourceJson(parser, std::string_view(body.constData(), size_t(body.size())), true, root);
    // The returned element is a view into the parser, valid until that parser is destroyed or
    // parses again.
    if (!error) return root;
    // The cut may fall inside a multi-byte character; fromUtf8 then puts a replacement character
    // there instead of failing.
    const QString raw = QString::fromUtf8(body.constData(), std::min(body.size(), kMaxRawBody));
    ctx.addWarning(ParseWarning{QStringLiteral("invalid_json"), QStringLiteral("$"), raw,
                                QStringLiteral("Failed to decode JSON body: ") + QString::fromLatin1(simdjson::error_message(error))});
    return std::nullopt;
}

}  // namespace detail

}  // namespace brevlin
