#include "app/sources/stalker/PortalJson.h"

#include "app/sources/json/SourceJson.h"

#include <charconv>

namespace brevlin {

std::optional<PortalJson> PortalJson::parse(const QByteArray &utf8, QString *error) {
    PortalJson out;
    out.m_parser = std::make_shared<simdjson::dom::parser>();
    const auto code = parseSourceJson(*out.m_parser, std::string_view(utf8.constData(), size_t(utf8.size())), false, out.m_root);
    if (code != simdjson::SUCCESS) {
        if (error) *error = QString::fromUtf8(simdjson::error_message(code));
        return std::nullopt;
    }
    return out;
}

std::optional<JsonElement> member(const JsonElement &object, std::string_view key) {
    if (!object.is_object()) return std::nullopt;
    JsonElement value;
    if (object.get_object().value()[key].get(value) != simdjson::SUCCESS) return std::nullopt;
    return value;
}

std::optional<QString> asText(const std::optional<JsonElement> &value) {
    if (!value) return std::nullopt;
    const JsonElement &v = *value;
    switch (v.type()) {
    case simdjson::dom::element_type::NULL_VALUE:
        return std::nullopt;
    case simdjson::dom::element_type::STRING: {
        const std::string_view s = v.get_string().value();
        return QString::fromUtf8(s.data(), qsizetype(s.size()));
    }
    case simdjson::dom::element_type::INT64:
        return QString::number(v.get_int64().value());
    case simdjson::dom::element_type::UINT64:
        return QString::number(v.get_uint64().value());
    case simdjson::dom::element_type::DOUBLE: {
        char buf[64];
        const auto res = std::to_chars(buf, buf + sizeof buf, v.get_double().value());
        QString s = QString::fromLatin1(buf, res.ptr - buf);
        if (!s.contains(u'.') && !s.contains(u'e') && !s.contains(u'n')) s += QStringLiteral(".0");
        return s;
    }
    case simdjson::dom::element_type::BOOL:
        return v.get_bool().value() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return QString::fromStdString(simdjson::minify(v));
    }
}

std::optional<QString> firstText(const JsonElement &object, std::initializer_list<std::string_view> keys) {
    for (std::string_view key : keys)
        if (auto t = textOf(object, key)) return t;
    return std::nullopt;
}

std::optional<JsonElement> asJsonObject(const std::optional<JsonElement> &value) {
    if (!value || !value->is_object()) return std::nullopt;
    return value;
}

}  // namespace brevlin
