#include "app/sources/xtream/LenientList.h"

#include "tests/support/xtream/QtPrinters.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace brevlin;

namespace {

// Reads a few fields the way the catalogue readers do, so bad values leave warnings at item paths.
QString readItem(const JsonFields &o, ParseContext &ctx, const JsonPath &item) {
    readLenientInt(o, "n", ctx, item);
    readCategoryIds(o, ctx, item);
    return readLenientString(o, "name", ctx, item).value_or("-");
}

struct Outcome {
    QList<QString> names;
    QStringList warnings;  // text forms, in order
    bool operator==(const Outcome &) const = default;
};

Outcome outcome(const ParseResult<QList<QString>> &r) {
    Outcome out{r.value, {}};
    for (const auto &w : r.warnings) out.warnings << w.textForm();
    return out;
}

// The reference: the whole body decoded at once and read with readObjectList.
Outcome readWhole(const QByteArray &body) {
    return outcome(runLenientParse(body, [](std::optional<JsonValue> v, ParseContext &ctx) {
        QList<QString> names;
        const auto objects = readObjectList(v, ctx, JsonPath::root());
        for (qsizetype i = 0; i < objects.size(); ++i) names << readItem(objects[i], ctx, JsonPath::root().index(i));
        return names;
    }));
}

qsizetype planListSlicesCount(const QByteArray &body, qsizetype sliceBytes) {
    return detail::planListSlices(std::string_view(body.constData(), size_t(body.size())), sliceBytes).size();
}

std::optional<Outcome> readSliced(const QByteArray &body, qsizetype sliceBytes, int threads = 3) {
    auto r = detail::parseListSlices(body, &readItem, {}, {sliceBytes, threads});
    return r ? std::optional(outcome(*r)) : std::nullopt;
}

// Items whose texts and nested values hold "},{" and brackets, odd values between them, bad
// fields whose warning paths carry the item's index, and blanks around the separators.
const QByteArray kTricky = R"([ {"name":"a","n":1},
  {"name":"text },{ with \"}\",{\" cuts","n":"x"} ,
  {"name":"p2","n":2},{"name":"p3"},
  null,{"name":"nested","tree":[{"a":1},{"b":[{"c":2}, {"d":[]}]}],"category_ids":[1,"y"]},7,
  {"name":"p4","n":"4.5"},{"n":5,"name":"another first key"},{"n":6},
  {"name":"}, {","n":3.5},"{\"s\":1},{",{"name":"esc\\","n":2}, [ {"name":"in list"},{"x":1} ] ,
  {"name":"p5"},{"name":"p6","n":"z"},{"name":"last","n":"9"} ])";

// The same with strings simdjson refuses until they are mended: raw control characters and lone
// surrogates inside texts that hold "},{" themselves.
QByteArray oddTricky() {
    QByteArray body = kTricky;
    body.replace("text },{ with", "text }\t,{ with\x01");
    body.replace(R"("p3")", R"("p\udc003")");
    body.replace(R"("}, {")", "\"}\n, {\\ud800\"");
    return body;
}

}  // namespace

TEST(LenientList, SlicedReadMatchesTheWholeBodyAtEveryCut) {
    const QByteArray bodies[] = {
        kTricky,
        oddTricky(),
        R"([{"name":"a"}, 5, null, {"name":"b","n":"x"}])",
        R"([{"name":"a"},{"name":"b"})",   // cut short
        R"([{"name":"a"} {"name":"b"}])",  // missing comma
        R"([{"name":"a"},{"name":"b"},])", // trailing comma
        R"([{"name":"a"},{"name":"b"}] x)",
        R"([{"name":"a"},{"name":"b",}])", // a broken item
        R"([{"name":"a"},{"name":"\xff"}])",  // not UTF-8
        R"({"7":{"name":"a"},"9":{"name":"b"}})",
        "[]", " [ ] ",
    };
    for (const QByteArray &body : bodies) {
        const Outcome whole = readWhole(body);
        int exact = 0, wrong = 0;
        for (qsizetype sliceBytes = 1; sliceBytes <= body.size(); ++sliceBytes) {
            const auto sliced = readSliced(body, sliceBytes);
            if (!sliced) {
                wrong += planListSlicesCount(body, sliceBytes) > 0;
                continue;
            }
            ++exact;
            EXPECT_EQ(*sliced, whole) << body.constData() << " slices of " << sliceBytes;
        }
        // Cuts inside texts and nested values are caught, and true cuts are read.
        if (body == kTricky || body == oddTricky()) {
            EXPECT_GT(exact, 0);
            EXPECT_GT(wrong, 0);
        }
    }
    EXPECT_EQ(readWhole(kTricky).names.size(), 13);
    const Outcome odd = readWhole(oddTricky());
    ASSERT_EQ(odd.names.size(), 13);
    EXPECT_EQ(odd.names[1], "text }\t,{ with\x01 \"}\",{\" cuts");
    EXPECT_EQ(odd.names[3], "p" + QString(QChar(0xFFFD)) + "3");
    EXPECT_FALSE(readSliced(kTricky, 1)) << "the first cut falls inside a text";
}

TEST(LenientList, LargeBodiesReadInSlicesGiveTheWholeBodyResult) {
    // Past the worker threshold, with the machine's own slicing.
    QByteArray body = "[";
    for (int i = 0; i < 3000; ++i) {
        if (i) body += i % 5 ? "," : " ,\n";
        if (i % 701 == 700) body += "null,3,";
        body += R"({"name":"item )" + QByteArray::number(i) + R"( },{ \"x\"","n":)" + (i % 97 ? QByteArray::number(i) : "\"x\"") +
                R"(,"tree":[{"a":[{"b":1},{"c":"}, {"}]}],"pad":")" + QByteArray(40 + i % 50, 'p') + "\"}";
    }
    body += "]";
    ASSERT_GE(body.size(), ParseOptions{}.backgroundThresholdBytes);
    const Outcome whole = readWhole(body);
    ASSERT_EQ(whole.names.size(), 3000);
    EXPECT_EQ(outcome(parseLenientList(body, &readItem)), whole);
    const auto sliced = readSliced(body, 4096, 4);
    ASSERT_TRUE(sliced);
    EXPECT_EQ(*sliced, whole);
    EXPECT_TRUE(whole.warnings.contains(
        "ParseWarning(code: invalid_int, jsonPath: $[2910].n, rawValue: x, message: Could not parse value as int.)"));
}

TEST(LenientList, ReaderFailuresLeaveAsInTheWholeBodyRead) {
    auto throwing = [](const JsonFields &o, ParseContext &ctx, const JsonPath &item) {
        QString name = readLenientString(o, "name", ctx, item).value_or("-");
        if (name.startsWith('t')) throw std::runtime_error(name.toStdString());
        return name;
    };
    QByteArray body = "[";
    for (int i = 0; i < 200; ++i) body += (i ? "," : "") + QByteArray(R"({"name":")") + (i == 60 || i == 150 ? "t" : "n") + QByteArray::number(i) + "\"}";
    const QByteArray broken = body + R"(,{"name":"x",}])";
    body += "]";
    // The earliest item's failure, once every slice has decoded.
    try {
        detail::parseListSlices(body, throwing, {}, {64, 4});
        ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "t60");
    }
    // A body that does not decode is not read at all, so it fails no reader.
    EXPECT_FALSE(detail::parseListSlices(broken, throwing, {}, {64, 4}));
}
