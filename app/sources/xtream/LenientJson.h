#pragma once
// Lenient reading of panel JSON: whatever a panel sends becomes the client's records, and a
// value that cannot be coerced to its field's type becomes no value plus a ParseWarning with the
// place (a JSON path such as $[3].stream_id), the raw value and the reason. Nothing is thrown for
// a bad value, and one bad value never costs more than its own field.
//
// Bodies are decoded with simdjson's DOM, which keeps document key order and tells integers
// (int64/uint64) from doubles. A list answer whose root is an array is parsed item by item
// (parseLenientList): the top-level array is split first and each item is decoded alone, so the
// decoded form of a whole catalogue list never exists at once and memory stays near the body
// size. Any parse runs start to finish on one thread; its ParseContext belongs to it alone.

#include "app/frame/DateTime.h"
#include "app/frame/Enums.h"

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
// Decodes the body; none (with "invalid_json" at "$") when it is not JSON. The parser owns the
// decoded value, so it must outlive every use of it.
std::optional<JsonValue> decodeJsonLenient(simdjson::dom::parser &parser, QByteArray &body, ParseContext &ctx);
// A root array's items: their byte ranges and the position of the "," or "]" after each.
struct RootArraySplit {
    qsizetype open = 0;  // the "["
    QList<std::pair<qsizetype, qsizetype>> items;
    QList<qsizetype> separatorAfter;
};
inline constexpr qsizetype kItemsPerChunk = 256;
// False when the root is no array or the top level is malformed (the whole-body decode then
// reports the error).
bool splitRootArray(std::string_view text, RootArraySplit &split);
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

// A list answer: the objects of readObjectList at "$", each read by `itemReader(const JsonFields&,
// ParseContext&, const JsonPath&)` at "$[i]" (i counting the objects kept). Same results and
// warnings as runLenientParse with readObjectList, without decoding the whole body at once.
template <typename ItemReader>
auto parseLenientList(QByteArray body, ItemReader itemReader, ParseOptions options = {})
    -> ParseResult<QList<std::invoke_result_t<ItemReader, const JsonFields &, ParseContext &, const JsonPath &>>> {
    using Item = std::invoke_result_t<ItemReader, const JsonFields &, ParseContext &, const JsonPath &>;
    const JsonPath root = JsonPath::root();
    detail::ensurePadding(body);
    detail::RootArraySplit split;
    if (detail::splitRootArray(std::string_view(body.constData(), size_t(body.size())), split)) {
        ParseContext ctx(options);
        ParseContext listCtx(options);  // the list's own warnings come before the items' ones
        QList<Item> items;
        items.reserve(split.items.size());
        const qsizetype n = split.items.size();
        // One parser allocation sized for the largest chunk, not a new one each time a chunk is larger.
        qsizetype largestChunk = 0;
        for (qsizetype first = 0; first < n; first += detail::kItemsPerChunk) {
            const qsizetype last = std::min(n, first + detail::kItemsPerChunk) - 1;
            const qsizetype open = first == 0 ? split.open : split.separatorAfter[first - 1];
            largestChunk = std::max(largestChunk, split.separatorAfter[last] - open + 1);
        }
        simdjson::dom::parser parser;
        bool ok = true;
        if (largestChunk > 0 && parser.allocate(size_t(largestChunk)) != simdjson::SUCCESS) ok = false;
        qsizetype kept = 0;
        // Items are decoded a chunk at a time: the separators around a run of items become the
        // brackets of a small array for the moment of its parse, so no decoded form of the whole
        // list ever exists and each parse stays in the caches.
        char *data = body.data();
        for (qsizetype first = 0; first < n && ok; first += detail::kItemsPerChunk) {
            const qsizetype last = std::min(n, first + detail::kItemsPerChunk) - 1;
            const qsizetype open = first == 0 ? split.open : split.separatorAfter[first - 1];
            const qsizetype close = split.separatorAfter[last];
            const char savedOpen = data[open], savedClose = data[close];
            data[open] = '[';
            data[close] = ']';
            auto parsed = parser.parse(reinterpret_cast<const uint8_t *>(data + open), size_t(close - open + 1), false);
            data[open] = savedOpen;
            data[close] = savedClose;
            if (parsed.error() || !parsed.value_unsafe().is_array()) {
                ok = false;
                break;
            }
            qsizetype i = first;
            for (JsonValue v : simdjson::dom::array(parsed.value_unsafe().get_array().value_unsafe())) {
                const qsizetype index = i++;
                if (v.is_null()) continue;
                if (!v.is_object()) {
                    listCtx.addWarning("invalid_map", root.index(index), "Expected an object/map value.", v);
                    continue;
                }
                const JsonFields fields(v.get_object().value_unsafe());
                items.append(itemReader(fields, ctx, root.index(kept++)));
            }
            ok = i == last + 1;
        }
        if (ok) return {std::move(items), listCtx.takeWarnings() + ctx.takeWarnings()};
    }
    return runLenientParse(
        std::move(body),
        [&](std::optional<JsonValue> v, ParseContext &ctx) {
            QList<Item> items;
            const auto objects = readObjectList(v, ctx, root);
            items.reserve(objects.size());
            for (qsizetype i = 0; i < objects.size(); ++i) items.append(itemReader(objects[i], ctx, root.index(i)));
            return items;
        },
        options);
}

// Text of a JSON value as the text rule gives it (numbers in decimal, 5.0 as "5.0").
QString jsonScalarText(JsonValue v);
QString jsonMinified(JsonValue v);
QString jsonString(JsonValue v);  // REQUIRES: v is a string

}  // namespace brevlin
