#pragma once
// JSON for the program's own data (stored records, backend bodies, configuration, translations):
// nlohmann's ordered_json, which keeps key order. Bodies from IPTV sources go through simdjson
// (app/sources) instead.

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace brevlin {

using Json = nlohmann::ordered_json;

inline std::string toStd(const QString &s) { return s.toStdString(); }
inline QString fromStd(const std::string &s) { return QString::fromStdString(s); }

// Parses text; none when it is not JSON.
std::optional<Json> parseJson(QByteArrayView bytes);
QByteArray toJsonBytes(const Json &json);

// Readers that never throw: the field as the type, or the fallback.
QString jsonString(const Json &object, const char *key, const QString &fallback = {});
std::optional<QString> jsonOptString(const Json &object, const char *key);
bool jsonBool(const Json &object, const char *key, bool fallback = false);
// A number as a 64-bit integer only when it is whole and in range; none for a fraction, an
// infinity, NaN, a value beyond 64 bits and anything that is not a number. Stored and backend
// integers go through it, so no outside number is ever converted with undefined behaviour.
std::optional<int64_t> jsonExactInt(const Json &value);
// A value read leniently as an integer: an integer as it is, a real number truncated towards
// zero, a text holding a decimal integer; none for anything else.
std::optional<int64_t> jsonLenientInt(const Json &value);

}  // namespace brevlin
