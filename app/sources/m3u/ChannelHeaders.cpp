/*
 * Reads HTTP headers from query-like text: it is split at "&", each key is mapped to one of three
 * header names, and the value is percent-decoded before it enters the caller's map. Unknown keys
 * are dropped silently, while a known header whose value does not decode is reported by name.
 */
#include "app/sources/m3u/ChannelHeaders.h"

#include <QStringDecoder>

namespace brevlin {

namespace {

int hexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<QString> canonicalHeaderName(QStringView key) {
    const QString k = key.toString().toLower();
    if (k == u"http-user-agent" || k == u"user-agent" || k == u"user_agent") return QStringLiteral("User-Agent");
    if (k == u"http-referrer" || k == u"http-referer" || k == u"referrer" || k == u"referer") return QStringLiteral("Referer");
    if (k == u"http-origin" || k == u"origin") return QStringLiteral("Origin");
    return std::nullopt;
}

std::optional<QString> decodeUriComponent(QStringView text) {
    if (!text.contains(u'%')) {
        for (QChar c : text)
            if (c.unicode() > 0x7f) return std::nullopt;
        return text.toString();
    }
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u > 0x7f) return std::nullopt;
        if (u != '%') {
            bytes += char(u);
            continue;
        }
        // In "a%4" the "%" is at 1 and the size is 3, so 1 + 2 reaches the end and the text is
        // refused.
        if (i + 2 >= text.size()) return std::nullopt;
        const int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes += char(hi * 16 + lo);
        i += 2;
    }
    // Decoded as a whole after the loop, since one character may span several escapes: "%C3%A9" is
    // a single letter. Stateless makes a sequence cut off at the end an error.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString out = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return out;
}

QList<QString> parseHeaderQuery(QStringView text, HeaderMap &headers) {
    QList<QString> rejected;
    for (QStringView part : text.split(u'&')) {
        const qsizetype eq = part.indexOf(u'=');
        if (eq <= 0) continue;
        // The name is settled before the value is decoded, so a bad value under an unknown key is
        // not reported.
        const auto name = canonicalHeaderName(part.left(eq).trimmed());
        if (!name) continue;
        const auto value = decodeUriComponent(part.mid(eq + 1).trimmed());
        if (!value) {
            rejected.append(*name);
            continue;
        }
        if (!value->isEmpty()) headers.insert(*name, *value);
    }
    return rejected;
}

}  // namespace brevlin
