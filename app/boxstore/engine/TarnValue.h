#pragma once
// The values and keys a box holds.
//
// TarnKey: an int key (0 to 4294967295 on disk) or a text key (at most 255 UTF-8 bytes on disk).
// Keys outside those bounds can be built and looked up, but putting or deleting one is refused
// with an argument TarnError. Key order: every int key before every text key, ints ascending,
// texts by their UTF-16 code units.
//
// TarnValue: one value of the kinds the file format can hold (see FORMAT.md for their bytes).
// Texts are kept as validated UTF-8 so that an open box holds its strings at their file size;
// toText() decodes on demand and textUtf8() hands the bytes out as they are (JSON parsers take
// them directly). Values are cheap to copy: every heap part is implicitly shared.

#include "app/core/DateTime.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <compare>
#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace brevlin::tarn {

class TarnKey {
public:
    TarnKey(int64_t key) : m_key(key) {}
    TarnKey(int key) : m_key(int64_t(key)) {}
    TarnKey(uint32_t key) : m_key(int64_t(key)) {}
    TarnKey(QString key) : m_key(std::move(key)) {}
    TarnKey(const char *key) : m_key(QString::fromUtf8(key)) {}

    bool isInt() const { return m_key.index() == 0; }
    bool isText() const { return m_key.index() == 1; }
    int64_t intKey() const { return std::get<0>(m_key); }
    const QString &textKey() const { return std::get<1>(m_key); }
    // Whether the key fits the file format (int in 0..4294967295, text of 0..255 UTF-8 bytes).
    bool isStorable() const;
    QString toString() const;

    bool operator==(const TarnKey &) const = default;
    std::strong_ordering operator<=>(const TarnKey &other) const;

private:
    std::variant<int64_t, QString> m_key;
};

class TarnValue;
struct TarnMapEntry;

using IntList = std::vector<int64_t>;
using DoubleList = std::vector<double>;
using BoolList = std::vector<bool>;
using TextList = QStringList;
using ValueList = std::vector<TarnValue>;
using TarnMap = std::vector<TarnMapEntry>;  // insertion order; keys unique

// A local date-time read from (and written back with) type id 16.
struct PlainDateTime {
    DateTime value;
    bool operator==(const PlainDateTime &) const = default;
};

// An integer of any size, held as its normalised decimal text ("-12", "0", never "+1" or "007").
class BigInteger {
public:
    // Accepts an optional sign and one or more ASCII digits; none for anything else.
    static std::optional<BigInteger> parse(QStringView text);
    static BigInteger fromInt(int64_t value);
    const QString &decimal() const { return m_decimal; }
    bool operator==(const BigInteger &) const = default;

private:
    explicit BigInteger(QString decimal) : m_decimal(std::move(decimal)) {}
    QString m_decimal;
};

// An object list: the name of another box and keys of its members. The engine reads and writes
// such lists so that every file stays readable; nothing in the program creates them.
class TarnList {
public:
    TarnList(QString boxName, std::vector<TarnKey> keys)
        : m_data(std::make_shared<const Data>(Data{std::move(boxName), std::move(keys)})) {}
    const QString &boxName() const { return m_data->boxName; }
    const std::vector<TarnKey> &keys() const { return m_data->keys; }
    bool operator==(const TarnList &o) const { return boxName() == o.boxName() && keys() == o.keys(); }

private:
    struct Data {
        QString boxName;
        std::vector<TarnKey> keys;
    };
    std::shared_ptr<const Data> m_data;
};

enum class TarnValueKind {
    null, integer, number, boolean, text, bytes, intList, doubleList, boolList, textList, list, map,
    dateTime, plainDateTime, bigInteger, objectList,
};

class TarnValue {
public:
    TarnValue() = default;
    TarnValue(std::nullptr_t) {}
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    TarnValue(T value) : m_value(int64_t(value)) {}
    TarnValue(double value) : m_value(value) {}
    template <std::same_as<bool> B>
    TarnValue(B value) : m_value(Bool{value}) {}
    TarnValue(const QString &text) : m_value(Text{text.toUtf8()}) {}
    TarnValue(const char *text) : m_value(Text{QByteArray(text)}) {}
    TarnValue(QByteArray bytes) : m_value(std::move(bytes)) {}
    TarnValue(IntList v) : m_value(std::move(v)) {}
    TarnValue(DoubleList v) : m_value(std::move(v)) {}
    TarnValue(BoolList v) : m_value(std::move(v)) {}
    TarnValue(TextList v) : m_value(std::move(v)) {}
    TarnValue(ValueList v) : m_value(std::move(v)) {}
    TarnValue(TarnMap v);
    TarnValue(DateTime v) : m_value(v) {}
    TarnValue(PlainDateTime v) : m_value(v) {}
    TarnValue(BigInteger v) : m_value(std::move(v)) {}
    TarnValue(TarnList v) : m_value(std::move(v)) {}
    // A text given as UTF-8 that the caller vouches for (the reader validates before calling).
    static TarnValue fromUtf8(QByteArray utf8) {
        TarnValue v;
        v.m_value = Text{std::move(utf8)};
        return v;
    }

    TarnValueKind kind() const { return TarnValueKind(m_value.index()); }
    bool isNull() const { return kind() == TarnValueKind::null; }
    // The name used in diagnostics ("int", "String", "List<int>", "DateTime", ...).
    QString typeName() const;

    // Accessors: each throws an argument TarnError when the value is of another kind.
    int64_t toInt() const;
    double toDouble() const;  // also accepts an int
    bool toBool() const;
    QString toText() const;
    const QByteArray &textUtf8() const;
    const QByteArray &bytes() const;
    const IntList &intList() const;
    const DoubleList &doubleList() const;
    const BoolList &boolList() const;
    const TextList &textList() const;
    const ValueList &list() const;
    const TarnMap &map() const;
    const DateTime &dateTime() const;  // also accepts a PlainDateTime
    const PlainDateTime &plainDateTime() const;
    const BigInteger &bigInteger() const;
    const TarnList &objectList() const;

    // Diagnostics text, e.g. 5, "hi", [1, 2], {a: 1}.
    QString toString() const;

    bool operator==(const TarnValue &other) const;

private:
    struct Text {
        QByteArray utf8;
        bool operator==(const Text &) const = default;
    };
    struct Bool {
        bool value;
        bool operator==(const Bool &) const = default;
    };
    std::variant<std::monostate, int64_t, double, Bool, Text, QByteArray, IntList, DoubleList, BoolList, TextList,
                 ValueList, std::shared_ptr<const TarnMap>, DateTime, PlainDateTime, BigInteger, TarnList>
        m_value;
};

struct TarnMapEntry {
    TarnValue key;
    TarnValue value;
    bool operator==(const TarnMapEntry &) const = default;
};

}  // namespace brevlin::tarn
