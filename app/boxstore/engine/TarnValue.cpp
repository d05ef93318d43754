/*
 * Holds the key limits and key order, the parsing of decimal integers, and the checked reading,
 * printing and comparing of values. A value is one variant: an accessor asks it for the wanted
 * alternative and otherwise throws a TarnError of kind argument that names both types. Accessors
 * returning a reference point into the value, so the result lasts only while the value lives
 * unchanged. Printing and naming branch on kind(), and printing then reads through the matching
 * accessor.
 */
#include "app/boxstore/engine/TarnValue.h"

#include "app/boxstore/engine/Format.h"
#include "app/boxstore/engine/TarnError.h"

namespace brevlin::tarn {

// Encodes the text only when its length leaves the answer open. Since UTF-8 needs at least one
// byte per UTF-16 unit, more units than the byte limit fail at once. Were the limit 255, 85 units
// would pass unencoded, 86 to 255 would be encoded and measured, and 256 would fail.
bool TarnKey::isStorable() const {
    if (isInt()) return intKey() >= 0 && intKey() <= format::kMaxIntKey;
    const qsizetype units = textKey().size();
    if (units * 3 <= format::kMaxTextKeyBytes) return true;  // every UTF-16 unit takes at most 3 bytes
    return units <= format::kMaxTextKeyBytes && textKey().toUtf8().size() <= format::kMaxTextKeyBytes;
}

QString TarnKey::toString() const { return isInt() ? QString::number(intKey()) : textKey(); }

// Must agree with compareKeys() in StoredEntry.h, which orders the encoded keys of the index. By
// code units U+1F600 (first unit D83D) sorts before U+E000, although its code point is higher.
std::strong_ordering TarnKey::operator<=>(const TarnKey &other) const {
    if (isInt() != other.isInt()) return isInt() ? std::strong_ordering::less : std::strong_ordering::greater;
    if (isInt()) return intKey() <=> other.intKey();
    const int c = QString::compare(textKey(), other.textKey(), Qt::CaseSensitive);  // UTF-16 code units
    return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
}

// Accepts one optional sign and ASCII digits, and brings equal numbers to the same text: "+5"
// gives "5" and "-007" gives "-7".
std::optional<BigInteger> BigInteger::parse(QStringView text) {
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    // Reached by an empty text and by a lone sign.
    if (i == text.size()) return std::nullopt;
    for (qsizetype k = i; k < text.size(); ++k)
        if (text[k] < u'0' || text[k] > u'9') return std::nullopt;
    while (i + 1 < text.size() && text[i] == u'0') ++i;
    QString digits = text.mid(i).toString();
    // The loop above keeps the last digit, so "-000" arrives here as "0" and loses its sign.
    if (digits == u"0") negative = false;
    return BigInteger(negative ? QStringLiteral("-") + digits : digits);
}

BigInteger BigInteger::fromInt(int64_t value) { return BigInteger(QString::number(value)); }

// Copying the variant copies only the pointer, so copies share one map, which is const for that
// reason.
TarnValue::TarnValue(TarnMap v) : m_value(std::make_shared<const TarnMap>(std::move(v))) {}

namespace {
// The accessors end in this call without a return of their own, so it must never return. toInt()
// on a text reports "Expected a value of type int, got String."
[[noreturn]] void wrongKind(const TarnValue &v, const char *wanted) {
    throw TarnError(TarnErrorKind::argument,
                    QStringLiteral("Expected a value of type %1, got %2.").arg(QLatin1String(wanted), v.typeName()));
}
}  // namespace

// Expands to two statements, so it has to close a function body and cannot stand under an unbraced
// if.
#define TARN_ACCESS(Type, Alt, wanted)                        \
    if (auto p = std::get_if<Alt>(&m_value)) return Type(*p); \
    wrongKind(*this, wanted)

int64_t TarnValue::toInt() const { TARN_ACCESS(int64_t, int64_t, "int"); }
// An int is accepted too, rounded when it has no exact double (beyond 2^53). The reverse does not
// hold: toInt() throws for a double.
double TarnValue::toDouble() const {
    if (auto p = std::get_if<int64_t>(&m_value)) return double(*p);
    TARN_ACCESS(double, double, "double");
}
bool TarnValue::toBool() const {
    if (auto p = std::get_if<Bool>(&m_value)) return p->value;
    wrongKind(*this, "bool");
}
// Decodes the UTF-8 anew at each call; textUtf8() returns the held bytes without that cost.
QString TarnValue::toText() const { return QString::fromUtf8(textUtf8()); }
const QByteArray &TarnValue::textUtf8() const {
    if (auto p = std::get_if<Text>(&m_value)) return p->utf8;
    wrongKind(*this, "String");
}
#undef TARN_ACCESS

// Returns the alternative itself, not a copy, so calling these accessors on a temporary leaves a
// dangling reference.
#define TARN_REF(Type, wanted)                              \
    if (auto p = std::get_if<Type>(&m_value)) return *p;    \
    wrongKind(*this, wanted)

const QByteArray &TarnValue::bytes() const { TARN_REF(QByteArray, "Uint8List"); }
const IntList &TarnValue::intList() const { TARN_REF(IntList, "List<int>"); }
const DoubleList &TarnValue::doubleList() const { TARN_REF(DoubleList, "List<double>"); }
const BoolList &TarnValue::boolList() const { TARN_REF(BoolList, "List<bool>"); }
const TextList &TarnValue::textList() const { TARN_REF(TextList, "List<String>"); }
const ValueList &TarnValue::list() const { TARN_REF(ValueList, "List"); }
const TarnMap &TarnValue::map() const {
    if (auto p = std::get_if<std::shared_ptr<const TarnMap>>(&m_value)) return **p;
    wrongKind(*this, "Map");
}
// Reads a PlainDateTime as well, while plainDateTime() refuses a DateTime. A caller that must tell
// them apart has to look at kind().
const DateTime &TarnValue::dateTime() const {
    if (auto p = std::get_if<PlainDateTime>(&m_value)) return p->value;
    TARN_REF(DateTime, "DateTime");
}
const PlainDateTime &TarnValue::plainDateTime() const { TARN_REF(PlainDateTime, "PlainDateTime"); }
const BigInteger &TarnValue::bigInteger() const { TARN_REF(BigInteger, "BigInt"); }
const TarnList &TarnValue::objectList() const { TARN_REF(TarnList, "TarnList"); }
#undef TARN_REF

QString TarnValue::typeName() const {
    switch (kind()) {
    case TarnValueKind::null: return QStringLiteral("Null");
    case TarnValueKind::integer: return QStringLiteral("int");
    case TarnValueKind::number: return QStringLiteral("double");
    case TarnValueKind::boolean: return QStringLiteral("bool");
    case TarnValueKind::text: return QStringLiteral("String");
    case TarnValueKind::bytes: return QStringLiteral("Uint8List");
    case TarnValueKind::intList: return QStringLiteral("List<int>");
    case TarnValueKind::doubleList: return QStringLiteral("List<double>");
    case TarnValueKind::boolList: return QStringLiteral("List<bool>");
    case TarnValueKind::textList: return QStringLiteral("List<String>");
    case TarnValueKind::list: return QStringLiteral("List<dynamic>");
    case TarnValueKind::map: return QStringLiteral("Map<dynamic, dynamic>");
    case TarnValueKind::dateTime: return QStringLiteral("DateTime");
    case TarnValueKind::plainDateTime: return QStringLiteral("PlainDateTime");
    case TarnValueKind::bigInteger: return QStringLiteral("BigInt");
    case TarnValueKind::objectList: return QStringLiteral("TarnList");
    }
    return {};
}

namespace {
// An empty list gives "[]"; the bytes 1 and 255 give "[1, 255]".
template <typename List, typename F>
QString joinList(const List &list, F each) {
    QStringList parts;
    for (const auto &e : list) parts << each(e);
    return QStringLiteral("[") + parts.join(QStringLiteral(", ")) + QStringLiteral("]");
}
}  // namespace

QString TarnValue::toString() const {
    switch (kind()) {
    case TarnValueKind::null: return QStringLiteral("null");
    case TarnValueKind::integer: return QString::number(toInt());
    case TarnValueKind::number: return QString::number(toDouble());
    case TarnValueKind::boolean: return toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case TarnValueKind::text: return toText();
    // The cast matters where char is signed: byte FF would print as -1 instead of 255.
    case TarnValueKind::bytes: return joinList(bytes(), [](char b) { return QString::number(uint8_t(b)); });
    case TarnValueKind::intList: return joinList(intList(), [](int64_t v) { return QString::number(v); });
    case TarnValueKind::doubleList: return joinList(doubleList(), [](double v) { return QString::number(v); });
    case TarnValueKind::boolList:
        return joinList(boolList(), [](bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); });
    case TarnValueKind::textList: return joinList(textList(), [](const QString &v) { return v; });
    case TarnValueKind::list: return joinList(list(), [](const TarnValue &v) { return v.toString(); });
    case TarnValueKind::map: {
        QStringList parts;
        for (const auto &e : map()) parts << e.key.toString() + QStringLiteral(": ") + e.value.toString();
        return QStringLiteral("{") + parts.join(QStringLiteral(", ")) + QStringLiteral("}");
    }
    case TarnValueKind::dateTime: return dateTime().toIso();
    case TarnValueKind::plainDateTime: return plainDateTime().value.toIso();
    case TarnValueKind::bigInteger: return bigInteger().decimal();
    case TarnValueKind::objectList:
        return QStringLiteral("TarnList(%1, %2 keys)").arg(objectList().boxName()).arg(objectList().keys().size());
    }
    return {};
}

// Alternatives must match before contents count, so int 1 differs from double 1.0.
bool TarnValue::operator==(const TarnValue &other) const {
    if (m_value.index() != other.m_value.index()) return false;
    // The variant's own comparison would compare the shared pointers, making two separately built
    // maps with equal entries unequal.
    if (kind() == TarnValueKind::map) return map() == other.map();
    return m_value == other.m_value;
}

}  // namespace brevlin::tarn
