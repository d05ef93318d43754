#pragma once
// Lenient reading of panel JSON: whatever a panel sends becomes the client's records, and a
// value that cannot be coerced to its field's type becomes no value plus a ParseWarning with the
// place (a JSON path such as $[3].stream_id), the raw value and the reason. Nothing is thrown for
// a bad value, and one bad value never costs more than its own field.
//
// Bodies are decoded with simdjson's DOM, which keeps document key order and tells integers
// (int64/uint64) from doubles. List answers are read item by item (parseLenientList,
// LenientList.h). A ParseContext belongs to one thread's reading alone.

#include "app/core/DateTime.h"
#include "app/sources/xtream/XtreamEnums.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVarLengthArray>
#include <optional>
#include <string_view>

#include <simdjson.h>

namespace brevlin {

using JsonValue = simdjson::dom::element;

// The number kinds as the document wrote them. (simdjson's is_int64/is_double answer whether a
// value converts, so 5 "is" a double there.)
inline bool isJsonInt(JsonValue v) { return v.type() == simdjson::dom::element_type::INT64; }
inline bool isJsonUInt(JsonValue v) { return v.type() == simdjson::dom::element_type::UINT64; }
inline bool isJsonDouble(JsonValue v) { return v.type() == simdjson::dom::element_type::DOUBLE; }

struct ParseWarning {
    QString code;
    QString jsonPath;
    std::optional<QString> rawValue;  // the value as minified JSON; none for a missing value
    QString message;
    // "ParseWarning(code: .., jsonPath: .., rawValue: .., message: ..)"
    QString textForm() const;
    bool operator==(const ParseWarning &) const = default;
};

struct ParseOptions {
    ParseMode mode = ParseMode::lenient;
    BackgroundParsingMode backgroundParsing = BackgroundParsingMode::Auto;
    qint64 backgroundThresholdBytes = 131072;
};

// A JSON path built only when a warning needs its text. A child refers to its parent, which must
// outlive it (paths live on the reader's stack).
class JsonPath {
public:
    static JsonPath root() { return JsonPath(); }
    // A child of the root does not refer to it, so `JsonPath::root().index(3)` may be kept.
    JsonPath field(std::string_view key) const { return JsonPath(m_isRoot ? nullptr : this, key, -1); }
    JsonPath index(qsizetype i) const { return JsonPath(m_isRoot ? nullptr : this, {}, i); }
    QString toString() const;

private:
    JsonPath() = default;
    JsonPath(const JsonPath *parent, std::string_view key, qsizetype index)
        : m_parent(parent), m_key(key), m_index(index), m_isRoot(false) {}
    const JsonPath *m_parent = nullptr;  // none: the parent is the root
    std::string_view m_key;
    qsizetype m_index = -1;
    bool m_isRoot = true;
};

class ParseContext {
public:
    explicit ParseContext(ParseOptions options = {}) : m_options(options) {}
    void addWarning(const char *code, const JsonPath &path, const char *message, std::optional<JsonValue> raw);
    void addWarning(ParseWarning warning) { m_warnings.append(std::move(warning)); }
    const QList<ParseWarning> &warnings() const { return m_warnings; }
    QList<ParseWarning> takeWarnings() { return std::move(m_warnings); }
    const ParseOptions &options() const { return m_options; }

private:
    ParseOptions m_options;
    QList<ParseWarning> m_warnings;
};

template <typename T>
struct ParseResult {
    T value;
    QList<ParseWarning> warnings;
};

// One object's fields in document order, with lookups that start where the last one matched
// (readers ask for keys in the order panels usually write them).
class JsonFields {
public:
    struct Field {
        std::string_view key;
        JsonValue value;
    };
    JsonFields() = default;
    explicit JsonFields(simdjson::dom::object object);
    // The value under the key; a JSON null counts as no value.
    std::optional<JsonValue> get(std::string_view key) const;
    // The raw value under the key, null included.
    std::optional<JsonValue> getRaw(std::string_view key) const;
    const QVarLengthArray<Field, 24> &fields() const { return m_fields; }
    bool isEmpty() const { return m_fields.isEmpty(); }

private:
    QVarLengthArray<Field, 24> m_fields;
    mutable qsizetype m_hint = 0;
};

// ---- value coercions (a value in hand, the path it came from) --------------------------------
std::optional<bool> coerceBool(std::optional<JsonValue> v, ParseContext &ctx, const JsonPath &path);
std::optional<QString> coerceString(std::optional<JsonValue> v, ParseContext &ctx, const JsonPath &path);
std::optional<qint64> coerceInt(std::optional<JsonValue> v, ParseContext &ctx, const JsonPath &path);
std::optional<double> coerceDouble(std::optional<JsonValue> v, ParseContext &ctx, const JsonPath &path);
// The time rule; every result is a UTC DateTime.
std::optional<class DateTime> coerceDateTime(std::optional<JsonValue> v, ParseContext &ctx, const JsonPath &path);
std::optional<QList<QString>> coerceStringList(std::optional<JsonValue> v, ParseContext &ctx, const JsonPath &path);
std::optional<QList<qint64>> coerceIntList(std::optional<JsonValue> v, ParseContext &ctx, const JsonPath &path);

// ---- field readers: the value under `key` of an object at `objectPath` -------------------------
std::optional<bool> readLenientBool(const JsonFields &o, std::string_view key, ParseContext &ctx, const JsonPath &objectPath);
std::optional<QString> readLenientString(const JsonFields &o, std::string_view key, ParseContext &ctx, const JsonPath &objectPath);
std::optional<qint64> readLenientInt(const JsonFields &o, std::string_view key, ParseContext &ctx, const JsonPath &objectPath);
std::optional<double> readLenientDouble(const JsonFields &o, std::string_view key, ParseContext &ctx, const JsonPath &objectPath);
std::optional<DateTime> readLenientDateTime(const JsonFields &o, std::string_view key, ParseContext &ctx, const JsonPath &objectPath);
std::optional<QList<QString>> readStringList(const JsonFields &o, std::string_view key, ParseContext &ctx, const JsonPath &objectPath);
std::optional<QList<qint64>> readCategoryIds(const JsonFields &o, ParseContext &ctx, const JsonPath &objectPath);
// The warnings the readers above would add, without building the value (fields a record drops).
void checkLenientString(const JsonFields &o, std::string_view key, ParseContext &ctx, const JsonPath &objectPath);
void checkLenientInt(const JsonFields &o, std::string_view key, ParseContext &ctx, const JsonPath &objectPath);
void checkLenientDouble(const JsonFields &o, std::string_view key, ParseContext &ctx, const JsonPath &objectPath);
void checkLenientDateTime(const JsonFields &o, std::string_view key, ParseContext &ctx, const JsonPath &objectPath);
void checkCategoryIds(const JsonFields &o, ParseContext &ctx, const JsonPath &objectPath);

// ---- structure readers ------------------------------------------------------------------------
// The first alias present with a non-null value; every other present alias whose value differs
// adds "alias_conflict" at objectPath.<that alias>.
std::optional<JsonValue> readAliasedField(const JsonFields &o, std::initializer_list<std::string_view> aliases,
                                          ParseContext &ctx, const JsonPath &objectPath);
std::optional<JsonFields> readObject(std::optional<JsonValue> v, ParseContext &ctx, const JsonPath &path);
JsonFields readRootObject(std::optional<JsonValue> v, ParseContext &ctx, const JsonPath &path);
// Objects of a list; an object of objects or a single object stands in for a list (with a warning).
QList<JsonFields> readObjectList(std::optional<JsonValue> v, ParseContext &ctx, const JsonPath &path);
JsonFields readRequiredObjectField(const JsonFields &root, std::string_view key, ParseContext &ctx);

// The common field reads of one object, so each reader is its list of keys.
struct LenientFields {
    const JsonFields &o;
    ParseContext &ctx;
    const JsonPath &path;
    std::optional<bool> b(std::string_view k) { return readLenientBool(o, k, ctx, path); }
    std::optional<QString> s(std::string_view k) { return readLenientString(o, k, ctx, path); }
    std::optional<qint64> i(std::string_view k) { return readLenientInt(o, k, ctx, path); }
    std::optional<double> d(std::string_view k) { return readLenientDouble(o, k, ctx, path); }
    std::optional<DateTime> t(std::string_view k) { return readLenientDateTime(o, k, ctx, path); }
    std::optional<QList<QString>> strings(std::string_view k) { return readStringList(o, k, ctx, path); }
    std::optional<QList<qint64>> categoryIds() { return readCategoryIds(o, ctx, path); }
    std::optional<DateTime> aliasedTime(std::initializer_list<std::string_view> aliases, std::string_view asKey) {
        return coerceDateTime(readAliasedField(o, aliases, ctx, path), ctx, path.field(asKey));
    }
    void checkS(std::string_view k) { checkLenientString(o, k, ctx, path); }
    void checkI(std::string_view k) { checkLenientInt(o, k, ctx, path); }
    void checkD(std::string_view k) { checkLenientDouble(o, k, ctx, path); }
    void checkT(std::string_view k) { checkLenientDateTime(o, k, ctx, path); }
    void checkCategories() { checkCategoryIds(o, ctx, path); }
};

// ---- whole parses -----------------------------------------------------------------------------
namespace detail {
// Decodes the body, mending the strings simdjson refuses (SourceJson.h); none (with
// "invalid_json" at "$") when it is not JSON even so. The parser owns the decoded value, so it
// must outlive every use of it.
std::optional<JsonValue> decodeJsonLenient(simdjson::dom::parser &parser, QByteArray &body, ParseContext &ctx);
void ensurePadding(QByteArray &body);
}  // namespace detail

// Runs `reader(std::optional<JsonValue>, ParseContext&)` over the decoded body.
template <typename Reader>
auto runLenientParse(QByteArray body, Reader reader, ParseOptions options = {})
    -> ParseResult<std::invoke_result_t<Reader, std::optional<JsonValue>, ParseContext &>> {
    ParseContext ctx(options);
    simdjson::dom::parser parser;
    auto root = detail::decodeJsonLenient(parser, body, ctx);
    auto value = reader(root, ctx);
    return {std::move(value), ctx.takeWarnings()};
}

// Text of a JSON value as the text rule gives it (numbers in decimal, 5.0 as "5.0").
QString jsonScalarText(JsonValue v);
QString jsonMinified(JsonValue v);
QString jsonString(JsonValue v);  // REQUIRES: v is a string

}  // namespace brevlin
