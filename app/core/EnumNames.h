#pragma once
// One name table per enumeration: toName / fromName by the stored name, textForm for logs.
// Each value's name is what is stored, sent and parsed; its text form ("StreamType.movie")
// serves logging only. Every closed set is declared beside the code that owns it, with its table
// right after it. A name that is not a valid C++ identifier (a keyword, or a reserved leading
// underscore) gets a close identifier; its stored name stays as written.

#include <QString>
#include <array>
#include <optional>
#include <string_view>

namespace brevlin {

template <typename E>
struct EnumNames;  // specialised by BREVLIN_ENUM_NAMES

#define BREVLIN_ENUM_NAMES(E, TypeName, ...)                                  \
    template <>                                                               \
    struct EnumNames<E> {                                                     \
        static constexpr std::string_view type = TypeName;                    \
        static constexpr std::array<std::string_view, std::initializer_list<const char *>{__VA_ARGS__}.size()> \
            names = {__VA_ARGS__};                                            \
    }

template <typename E>
constexpr size_t enumCount() { return EnumNames<E>::names.size(); }

template <typename E>
constexpr int enumIndex(E value) { return static_cast<int>(value); }

template <typename E>
QString toName(E value) {
    const auto n = EnumNames<E>::names[static_cast<size_t>(value)];
    return QString::fromLatin1(n.data(), qsizetype(n.size()));
}

// The value whose name equals the text exactly, or none.
template <typename E>
std::optional<E> fromName(QStringView text) {
    const auto &names = EnumNames<E>::names;
    for (size_t i = 0; i < names.size(); ++i)
        if (text == QLatin1StringView(names[i].data(), qsizetype(names[i].size()))) return static_cast<E>(i);
    return std::nullopt;
}

template <typename E>
E fromNameOr(QStringView text, E fallback) { return fromName<E>(text).value_or(fallback); }

// "<Enumeration>.<value>", for logging and diagnostics only.
template <typename E>
QString textForm(E value) {
    const auto t = EnumNames<E>::type;
    return QString::fromLatin1(t.data(), qsizetype(t.size())) + '.' + toName(value);
}

template <typename E>
constexpr std::array<E, EnumNames<E>::names.size()> enumValues() {
    std::array<E, EnumNames<E>::names.size()> out{};
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<E>(i);
    return out;
}

}  // namespace brevlin
