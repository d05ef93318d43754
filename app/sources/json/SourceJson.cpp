/*
 * Parses a JSON document with simdjson and, when it is refused, rewrites the strings simdjson
 * cannot take and parses the result again. The rewriting is one pass over the bytes that tracks
 * whether it stands inside a string. It starts an output buffer at the first change, and without a
 * change it returns none, which spares the second parse.
 */
#include "app/sources/json/SourceJson.h"

namespace brevlin {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code unit of a "\uXXXX" escape at `at`; -1 when none stands there.
int escapedUnit(std::string_view text, size_t at) {
    // The subtraction needs `at` to be at most the size. The scan asks for i + 6 only after a
    // six-byte escape was found at i, so it cannot wrap around.
    if (text.size() - at < 6 || text[at] != '\\' || text[at + 1] != 'u') return -1;
    int unit = 0;
    for (size_t i = at + 2; i < at + 6; ++i) {
        const int h = hexValue(text[i]);
        if (h < 0) return -1;
        unit = unit * 16 + h;
    }
    return unit;
}

bool isHighSurrogate(int unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(int unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::optional<std::string> mendJsonStrings(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    bool mended = false;
    size_t copied = 0;  // text before this offset is in `out` already
    // Appends the untouched text since the last change, then the replacement, so calls must come
    // in rising order of `at`.
    auto replace = [&](size_t at, size_t length, std::string_view with) {
        if (!mended) out.reserve(text.size() + 64);
        mended = true;
        out.append(text.substr(copied, at - copied));
        out.append(with);
        copied = at + length;
    };
    bool inString = false;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!inString) {
            inString = c == '"';
            ++i;
        } else if (c == '"') {
            inString = false;
            ++i;
        } else if (c < 0x20) {
            const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
            replace(i, 1, std::string_view(escape, sizeof escape));
            ++i;
        } else if (c != '\\') {
            ++i;
        } else if (const int unit = escapedUnit(text, i); isHighSurrogate(unit) && isLowSurrogate(escapedUnit(text, i + 6))) {
            // A proper pair is stepped over whole; after six bytes its low half would look like a
            // lone one.
            i += 12;
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            replace(i, 6, "\\ufffd");
            i += 6;
        } else {
            // Stepping over the second byte keeps an escaped quote from ending the string.
            i += 2;  // any other escape stays as it is, and so does its second byte
        }
    }
    if (!mended) return std::nullopt;
    out.append(text.substr(copied));
    return out;
}

simdjson::error_code parseSourceJson(simdjson::dom::parser &parser, std::string_view text, bool padded,
                                     simdjson::dom::element &out) {
    // With the third argument true, simdjson first copies the text into a padded buffer of its
    // own.
    const auto error = parser.parse(text.data(), text.size(), !padded).get(out);
    if (!error) return error;
    // Only a refused document pays for the scan.
    std::optional<std::string> mended = mendJsonStrings(text);
    if (!mended) return error;
    const size_t size = mended->size();
    mended->reserve(size + simdjson::SIMDJSON_PADDING);
    return parser.parse(mended->data(), size, false).get(out) ? error : simdjson::SUCCESS;
}

}  // namespace brevlin
