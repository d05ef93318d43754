#pragma once
// A parsed portal answer (simdjson DOM) that keeps its document alive, and lenient readers of
// its values. "As text" follows the portal catalogue's reading: a string as it is, a number in
// decimal, true/false, other values as their JSON text; a missing key or null gives none.

#include <QString>
#include <memory>
#include <optional>
#include <simdjson.h>

namespace brevlin {

using JsonElement = simdjson::dom::element;

class PortalJson {
public:
    // None when the text is not JSON, even with its strings mended (SourceJson.h); `error` then
    // holds the parser's message.
    static std::optional<PortalJson> parse(const QByteArray &utf8, QString *error = nullptr);
    JsonElement root() const { return m_root; }
    bool isObject() const { return m_root.is_object(); }

private:
    std::shared_ptr<simdjson::dom::parser> m_parser;
    JsonElement m_root;
};

// The member of an object (none when the element is no object or lacks the key).
std::optional<JsonElement> member(const JsonElement &object, std::string_view key);
std::optional<QString> asText(const std::optional<JsonElement> &value);
inline std::optional<QString> textOf(const JsonElement &object, std::string_view key) { return asText(member(object, key)); }
// The first of the keys that is present and not null, as text.
std::optional<QString> firstText(const JsonElement &object, std::initializer_list<std::string_view> keys);
// The element when it is an object.
std::optional<JsonElement> asJsonObject(const std::optional<JsonElement> &value);

}  // namespace brevlin
