/*
 * Converts between bytes and the JSON tree and reads single values out of it. The readers test a
 * value's kind before taking it, since nlohmann's get throws on a mismatch, so data of the wrong
 * shape ends in a fallback or none. Of the two integer readers, one refuses a fraction, while the
 * other truncates it and also accepts text.
 */
#include "app/core/Json.h"

#include <cmath>
#include <limits>

namespace brevlin {

std::optional<Json> parseJson(QByteArrayView bytes) {
    // nlohmann takes a NUL byte for the end of the text and ignores what follows; no JSON text
    // holds one.
    if (bytes.contains('\0')) return std::nullopt;
    // The last argument turns exceptions off, so bad text comes back as a discarded value.
    Json j = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (j.is_discarded()) return std::nullopt;
    return j;
}

QByteArray toJsonBytes(const Json &json) {
    // The replace handler writes U+FFFD for bytes that are not valid UTF-8, where the default
    // handler would throw.
    const std::string s = json.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(s.data(), qsizetype(s.size()));
}

QString jsonString(const Json &object, const char *key, const QString &fallback) {
    return jsonOptString(object, key).value_or(fallback);
}

std::optional<QString> jsonOptString(const Json &object, const char *key) {
    if (!object.is_object()) return std::nullopt;
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

bool jsonBool(const Json &object, const char *key, bool fallback) {
    if (!object.is_object()) return fallback;
    auto it = object.find(key);
    return it != object.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

std::optional<int64_t> jsonExactInt(const Json &value) {
    // Tested first because is_number_integer is also true for unsigned values, which would then
    // skip this range check.
    if (value.is_number_unsigned()) {
        const uint64_t u = value.get<uint64_t>();
        if (u > uint64_t(std::numeric_limits<int64_t>::max())) return std::nullopt;
        return int64_t(u);
    }
    if (value.is_number_integer()) return value.get<int64_t>();
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // 2^63 is exactly representable; every double below it in magnitude converts safely.
        if (!std::isfinite(d) || d != std::trunc(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0)
            return std::nullopt;
        return int64_t(d);
    }
    return std::nullopt;
}

std::optional<int64_t> jsonLenientInt(const Json &value) {
    if (value.is_number_integer()) return value.get<int64_t>();
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // Bounds just inside the 64-bit limits of about 9.22e18 keep the cast defined; -2.7
        // becomes -2.
        if (!std::isfinite(d) || d >= 9.2e18 || d <= -9.2e18) return std::nullopt;
        return int64_t(d);
    }
    if (value.is_string()) {
        bool ok = false;
        // Whole numbers only: "42" gives 42, while "4.5" fails and ends in none.
        const qlonglong n = QString::fromStdString(value.get<std::string>()).toLongLong(&ok);
        if (ok) return n;
    }
    return std::nullopt;
}

}  // namespace brevlin
