/*
 * Pins the rules by which loosely typed JSON is read: a bad value becomes a warning with a code
 * and a path, and the rest of the body is still read. For the scalar rules, runCases feeds table
 * rows through coerce, which wraps each value in a small object, calls the reader and returns
 * plain text that can be compared. The later tests cover lists, aliased field names, the accepted
 * shapes of an object list and required objects. Readers share a ParseContext that collects
 * warnings in the order they arise.
 */
#include "app/core/DateTime.h"
#include "app/sources/xtream/LenientJson.h"

#include "tests/support/xtream/QtPrinters.h"

#include <gtest/gtest.h>

using namespace brevlin;

namespace {

// Coerces the value of {"v": <json>} at $.v and reports the result's text and the warnings.
struct Coerced {
    std::optional<std::string> value;
    // The three lists run in parallel: entry i of each describes the same warning.
    std::vector<std::string> codes;
    std::vector<std::string> messages;
    std::vector<std::string> paths;
};

template <typename Fn>
Coerced coerce(const std::string &json, Fn fn) {
    // The parser and doc must outlive the reader call, because the fields point into the parsed
    // document. Only copied text leaves this function.
    simdjson::dom::parser parser;
    const std::string doc = "{\"v\":" + json + "}";
    auto root = parser.parse(doc);
    EXPECT_FALSE(root.error()) << doc;
    ParseContext ctx;
    const JsonFields fields(root.value_unsafe().get_object().value_unsafe());
    const JsonPath objectPath = JsonPath::root();
    Coerced out;
    // The reader has to run before the warnings are collected, since it is what adds them to ctx.
    out.value = fn(fields, ctx, objectPath);
    for (const auto &w : ctx.warnings()) {
        out.codes.push_back(w.code.toStdString());
        out.messages.push_back(w.message.toStdString());
        out.paths.push_back(w.jsonPath.toStdString());
    }
    return out;
}

template <typename T>
std::optional<std::string> shown(const std::optional<T> &v) {
    // No value stays distinct from an empty text, which the string rule treats as a real value.
    if (!v) return std::nullopt;
    // The branches must be resolved at compile time, as std::to_string has no overload for
    // QString, DateTime or the lists. Doubles go through QString::number, which shows 7.5 as "7.5"
    // where std::to_string would give "7.500000".
    if constexpr (std::is_same_v<T, bool>) return *v ? "true" : "false";
    else if constexpr (std::is_same_v<T, QString>) return v->toStdString();
    else if constexpr (std::is_same_v<T, DateTime>) return v->toIso().toStdString();
    else if constexpr (std::is_same_v<T, double>) return QString::number(*v).toStdString();
    else if constexpr (std::is_same_v<T, QList<QString>>) return QStringList(*v).join('|').toStdString();
    else if constexpr (std::is_same_v<T, QList<qint64>>) {
        QStringList s;
        for (auto n : *v) s << QString::number(n);
        return s.join('|').toStdString();
    } else return std::to_string(*v);
}

struct Case {
    std::string json;
    std::optional<std::string> expected;
    std::string code = {};  // expected warning code, empty for none
    // Left empty, the message is not compared.
    std::string message = {};
};

template <typename Reader>
void runCases(const char *rule, const std::vector<Case> &cases, Reader reader) {
    for (const auto &c : cases) {
        // Turns each reader's own result type into text, so one table format serves them all.
        const auto r = coerce(c.json, [&](const JsonFields &f, ParseContext &ctx, const JsonPath &p) {
            return shown(reader(f, "v", ctx, p));
        });
        EXPECT_EQ(r.value, c.expected) << rule << " " << c.json;
        if (c.code.empty()) {
            EXPECT_TRUE(r.codes.empty()) << rule << " " << c.json << " warned " << (r.codes.empty() ? "" : r.codes[0]);
        } else {
            // A failed assertion returns from runCases, so the [0] reads below never meet an empty
            // list; the remaining rows of that table are then skipped.
            ASSERT_EQ(r.codes.size(), 1u) << rule << " " << c.json;
            EXPECT_EQ(r.codes[0], c.code) << rule << " " << c.json;
            EXPECT_EQ(r.paths[0], "$.v") << rule << " " << c.json;
            if (!c.message.empty()) {
                EXPECT_EQ(r.messages[0], c.message) << rule << " " << c.json;
            }
        }
    }
}

const auto none = std::nullopt;

}  // namespace

TEST(LenientRules, Boolean) {
    // Texts are trimmed and compared without regard to case, and 1.0 counts as 1. Blank text and
    // null are absent values and give no warning, while 2 and "yes" are bad ones and do.
    runCases("bool",
             {{"true", "true"}, {"false", "false"}, {"1", "true"}, {"1.0", "true"}, {"0", "false"},
              {"\" 1 \"", "true"}, {"\"TRUE\"", "true"}, {"\"0\"", "false"}, {"\"false\"", "false"},
              {"\"\"", none}, {"\"  \"", none}, {"null", none},
              {"\"yes\"", none, "invalid_bool", "Could not parse value as bool."}, {"2", none, "invalid_bool"},
              {"[]", none, "invalid_bool"}, {"{}", none, "invalid_bool"}},
             readLenientBool);
}

TEST(LenientRules, Text) {
    // Texts keep their outer blanks, and an empty text stays empty instead of becoming absent.
    // Numbers with a decimal part or exponent keep a fractional form: 5.0 gives "5.0" and 1e3
    // gives "1000.0". Lists and objects have no text form.
    runCases("string",
             {{"\" kept \"", " kept "}, {"5", "5"}, {"5.0", "5.0"}, {"-2.5", "-2.5"}, {"1e3", "1000.0"},
              {"18446744073709551615", "18446744073709551615"}, {"true", "true"}, {"false", "false"}, {"null", none},
              {"\"\"", ""}, {"[1]", none, "invalid_string", "Could not parse value as string."}, {"{}", none, "invalid_string"}},
             readLenientString);
}

TEST(LenientRules, Integer) {
    // Truncation goes towards zero, so 3.7 gives 3 and -3.7 gives -3, and the value is kept along
    // with its warning. An exact 3.0 or "1e2" gives no warning. The message tells a truncated
    // number from a truncated text.
    runCases("int",
             {{"3", "3"}, {"-7", "-7"}, {"3.0", "3"},
              {"3.7", "3", "int_truncated", "Value had decimal component and was truncated to int."},
              {"-3.7", "-3", "int_truncated"},
              {"\"3.7\"", "3", "int_truncated", "String number had decimal component and was truncated."},
              {"\" 42 \"", "42"}, {"\"+5\"", "5"}, {"\"1e2\"", "100"}, {"\"\"", none}, {"null", none},
              {"\"abc\"", none, "invalid_int", "Could not parse value as int."}, {"true", none, "invalid_int"},
              {"[1]", none, "invalid_int"},
              // One bad value is a warning and no value, never a failed parse or a wrapped integer.
              {"1e300", none, "invalid_int"}, {"18446744073709551615", none, "invalid_int"},
              {"\"NaN\"", none, "invalid_int"}, {"\"Infinity\"", none, "invalid_int"},
              {"\"99999999999999999999\"", none, "invalid_int"}, {"\"+-5\"", none, "invalid_int"},
              {"\"-\"", none, "invalid_int"}, {"\" -12 \"", "-12"}},
             readLenientInt);
}

TEST(LenientRules, Floating) {
    // Texts naming infinity or NaN are refused although common number parsers accept them, so a
    // value returned here is finite.
    runCases("double",
             {{"7.5", "7.5"}, {"7", "7"}, {"\" 7.5 \"", "7.5"}, {"\"-1e2\"", "-100"}, {"\"\"", none}, {"null", none},
              {"\"seven\"", none, "invalid_double", "Could not parse value as double."}, {"false", none, "invalid_double"},
              {"\"inf\"", none, "invalid_double"}, {"\"NaN\"", none, "invalid_double"}, {"\"+2.5\"", "2.5"},
              {"{}", none, "invalid_double"}},
             readLenientDouble);
}

TEST(LenientRules, Time) {
    // Epochs may be seconds or milliseconds: 1714557600 and 1714557600000 name the same instant,
    // and fractions of a second in a seconds epoch are dropped. A date text without a zone is read
    // as UTC. An offset is subtracted, so 10:00 at +02:00 becomes 08:00 and 10:00 at -0130 becomes
    // 11:30, but a blank before the offset makes the text invalid.
    runCases("datetime",
             {{"1714557600", "2024-05-01T10:00:00.000Z"}, {"\"1714557600\"", "2024-05-01T10:00:00.000Z"},
              {"1714557600000", "2024-05-01T10:00:00.000Z"}, {"\"1714557600123\"", "2024-05-01T10:00:00.123Z"},
              {"1714557600.9", "2024-05-01T10:00:00.000Z"}, {"\"-0000000001\"", "1969-12-31T23:59:59.000Z"},
              {"\" 1714557600 \"", "2024-05-01T10:00:00.000Z"}, {"\"+714557600\"", none, "invalid_datetime"},
              {"\"2024-05-01\"", "2024-05-01T00:00:00.000Z"}, {"\"2024-05-01 10:00:00\"", "2024-05-01T10:00:00.000Z"},
              {"\"2024-05-01T10:00:00\"", "2024-05-01T10:00:00.000Z"},
              {"\"2024-05-01T10:00:00+02:00\"", "2024-05-01T08:00:00.000Z"},
              {"\"2024-05-01 10:00:00 +0200\"", none, "invalid_datetime"},
              {"\"2024-05-01T10:00:00-0130\"", "2024-05-01T11:30:00.000Z"},
              {"\"2024-05-01T10:00:00.250Z\"", "2024-05-01T10:00:00.250Z"}, {"\"2024-05-01T10:00\"", "2024-05-01T10:00:00.000Z"},
              {"\" \"", none}, {"null", none},
              // Impossible dates are no date, not a carried-over one.
              {"\"0000-00-00\"", none, "invalid_datetime", "Could not parse value as UTC DateTime."},
              {"\"0000-00-00 00:00:00\"", none, "invalid_datetime"}, {"\"2023-02-30\"", none, "invalid_datetime"},
              {"\"yesterday\"", none, "invalid_datetime"}, {"true", none, "invalid_datetime"},
              {"[]", none, "invalid_datetime"},
              // Epochs past the representable range are one bad value.
              {"8640000000000001", none, "invalid_datetime"}, {"-8640000000000001", none, "invalid_datetime"},
              {"4102444800000000", none, "invalid_datetime"}, {"1e300", none, "invalid_datetime"},
              {"18446744073709551615", none, "invalid_datetime"}},
             readLenientDateTime);
}

TEST(LenientRules, Lists) {
    auto texts = [](const std::string &json) {
        return coerce(json, [](const JsonFields &f, ParseContext &ctx, const JsonPath &p) { return shown(readStringList(f, "v", ctx, p)); });
    };
    // Null is skipped silently, while the nested list and object are skipped with a warning each.
    // The paths use positions in the source, 4 and 5, not positions in the shortened result.
    auto r = texts(R"(["a", null, 5, true, [1], {"x":1}, "b"])");
    EXPECT_EQ(r.value, "a|5|true|b");
    EXPECT_EQ(r.codes, (std::vector<std::string>{"invalid_string", "invalid_string"}));
    EXPECT_EQ(r.paths, (std::vector<std::string>{"$.v[4]", "$.v[5]"}));
    // A lone scalar is read as a list of one.
    EXPECT_EQ(texts(R"("single")").value, "single");
    EXPECT_EQ(texts("7").value, "7");
    // An object is not taken as a list; the single warning then names the field itself, without an
    // index.
    r = texts(R"({"a":1})");
    EXPECT_EQ(r.value, std::nullopt);
    EXPECT_EQ(r.paths, std::vector<std::string>{"$.v"});

    auto ids = [](const std::string &json) {
        // The "0" is only a placeholder document. Here coerce supplies the context, and the lambda
        // parses its own object because readCategoryIds looks up its field name itself.
        return coerce("0", [&](const JsonFields &, ParseContext &ctx, const JsonPath &) {
            simdjson::dom::parser parser;
            const std::string doc = "{\"category_ids\":" + json + "}";
            const JsonFields f(parser.parse(doc).value_unsafe().get_object().value_unsafe());
            // An index other than the root shows that the caller's path is carried into the
            // warnings.
            const JsonPath item = JsonPath::root().index(3);
            return shown(readCategoryIds(f, ctx, item));
        });
    };
    // The 2.5 is cut to 2 and kept next to the "2" already read, so duplicates survive. The "x" is
    // dropped, and null leaves no warning.
    r = ids(R"([1, "2", null, "x", 2.5])");
    EXPECT_EQ(r.value, "1|2|2");
    EXPECT_EQ(r.codes, (std::vector<std::string>{"invalid_int", "int_truncated"}));
    EXPECT_EQ(r.paths, (std::vector<std::string>{"$[3].category_ids[3]", "$[3].category_ids[4]"}));
    EXPECT_EQ(ids(R"("5")").value, "5");
    r = ids(R"("five")");
    EXPECT_EQ(r.value, std::nullopt);
    EXPECT_EQ(r.paths, std::vector<std::string>{"$[3].category_ids"});
}

TEST(LenientStructure, AliasesPickTheFirstAndReportConflicts) {
    auto aliased = [](const std::string &fields) {
        simdjson::dom::parser parser;
        const std::string doc = "{" + fields + "}";
        const JsonFields f(parser.parse(doc).value_unsafe().get_object().value_unsafe());
        ParseContext ctx;
        const JsonPath item = JsonPath::root().index(2);
        // The order of this list sets the priority, not the order of the fields in the document.
        auto v = readAliasedField(f, {"release_date", "releaseDate", "releasedate"}, ctx, item);
        // The value is turned into text here because it points into the local parser's document.
        return std::pair{v ? std::optional(jsonScalarText(*v).toStdString()) : std::nullopt, ctx.takeWarnings()};
    };
    // The lower-priority name stands first in the document, yet release_date must win.
    auto [v, w] = aliased(R"("releaseDate":"2021-01-01","release_date":"2020-05-01")");
    EXPECT_EQ(v, "2020-05-01");
    ASSERT_EQ(w.size(), 1);
    EXPECT_EQ(w[0].code, "alias_conflict");
    // The path and raw value belong to the alias that lost; the message names the one that was
    // chosen.
    EXPECT_EQ(w[0].jsonPath, "$[2].releaseDate");
    EXPECT_EQ(w[0].message, "Conflicting alias values detected. \"release_date\" was chosen.");
    EXPECT_EQ(w[0].rawValue, "2021-01-01");

    // Values that agree in meaning do not conflict: 1 matches "1" and also 1.0. A null alias does
    // not compete at all.
    for (const char *same : {R"("release_date":"x","releaseDate":"x")", R"("release_date":1,"releasedate":"1")",
                             R"("release_date":1,"releaseDate":1.0)", R"("release_date":null,"releaseDate":"y")"})
        EXPECT_TRUE(aliased(same).second.isEmpty()) << same;
    // A null under the preferred name does not end the search; the next alias with a value is
    // used.
    EXPECT_EQ(aliased(R"("release_date":null,"releasedate":"y")").first, "y");
    EXPECT_EQ(aliased(R"("other":1)").first, std::nullopt);
}

namespace {

struct ListOutcome {
    qsizetype objects = 0;
    QList<ParseWarning> warnings;
    QList<QString> names;
};

ListOutcome readList(const QByteArray &body) {
    auto result = runLenientParse(body, [](std::optional<JsonValue> v, ParseContext &ctx) {
        const auto list = readObjectList(v, ctx, JsonPath::root());
        QList<QString> names;
        for (qsizetype i = 0; i < list.size(); ++i) {
            // The index counts the objects that were kept, so it can differ from the position in
            // the source list.
            const JsonPath item = JsonPath::root().index(i);
            names << readLenientString(list[i], "name", ctx, item).value_or("-");
            // The number is discarded; the read is there for the warning a bad "n" leaves.
            readLenientInt(list[i], "n", ctx, item);
        }
        return names;
    });
    return {result.value.size(), result.warnings, result.value};
}

}  // namespace

TEST(LenientStructure, ObjectListShapes) {
    struct Shape {
        const char *body;
        qsizetype objects;
        std::vector<std::pair<std::string, std::string>> warnings;  // code, path
    };
    // In the first row 5 is dropped with a warning and null without one, so "b", fourth in the
    // source, becomes object 1 and its bad "n" is reported at $[1].n. An object whose values are
    // objects is read as a list of those values; another object, even an empty one, is taken as a
    // single item. Null is an empty list without a warning.
    const Shape shapes[] = {
        {R"([{"name":"a"}, 5, null, {"name":"b","n":"x"}])", 2, {{"invalid_map", "$[1]"}, {"invalid_int", "$[1].n"}}},
        {R"({"7":{"name":"a"},"9":{"name":"b"}})", 2, {{"map_values_list_normalized", "$"}}},
        {R"({"name":"solo","n":1})", 1, {{"single_object_list_normalized", "$"}}},
        {R"({})", 1, {{"single_object_list_normalized", "$"}}},
        {R"("text")", 0, {{"invalid_list", "$"}}},
        {R"(12)", 0, {{"invalid_list", "$"}}},
        {R"(null)", 0, {}},
        {R"([])", 0, {}},
        {"<html>", 0, {{"invalid_json", "$"}}},
        {"", 0, {{"invalid_json", "$"}}},
    };
    for (const auto &s : shapes) {
        const auto whole = readList(s.body);
        EXPECT_EQ(whole.objects, s.objects) << s.body;
        std::vector<std::pair<std::string, std::string>> seen;
        for (const auto &w : whole.warnings) seen.push_back({w.code.toStdString(), w.jsonPath.toStdString()});
        // Comparing whole sequences checks the order of the warnings as well as their content.
        EXPECT_EQ(seen, s.warnings) << s.body;
    }
    const auto html = readList("<html>");
    EXPECT_EQ(html.warnings[0].rawValue, "<html>");
    EXPECT_TRUE(html.warnings[0].message.startsWith("Failed to decode JSON body: "));
    // One value that is not an object stops the body from being read as a map of items. It becomes
    // a single object instead, which has no "name" of its own, hence "-".
    EXPECT_EQ(readList(R"({"x":{"name":"a"},"y":3})").names, (QList<QString>{"-"}));
}

TEST(LenientStructure, RequiredObjectFieldAndWarningText) {
    auto result = runLenientParse(QByteArray(R"({"user_info":5})"), [](std::optional<JsonValue> v, ParseContext &ctx) {
        const JsonFields root = readRootObject(v, ctx, JsonPath::root());
        // The result is dropped because only the warning for the wrong kind of value matters here.
        readRequiredObjectField(root, "user_info", ctx);
        // A missing object reads as empty fields, so callers can go on reading from it.
        return readRequiredObjectField(root, "server_info", ctx).isEmpty();
    });
    EXPECT_TRUE(result.value);
    ASSERT_EQ(result.warnings.size(), 2);
    // A wrong kind of value reports what was found, 5, while the absent field below reports null
    // under a code of its own.
    EXPECT_EQ(result.warnings[0].textForm(),
              "ParseWarning(code: invalid_map, jsonPath: $.user_info, rawValue: 5, message: Expected an object/map value.)");
    EXPECT_EQ(result.warnings[1].textForm(),
              "ParseWarning(code: missing_object_field, jsonPath: $.server_info, rawValue: null, message: Expected object field is missing.)");
}

TEST(LenientModes, BackgroundParsingModeIsStoredAsAuto) { EXPECT_EQ(toName(BackgroundParsingMode::Auto), "auto"); }
