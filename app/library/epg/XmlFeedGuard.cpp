#include "app/library/epg/XmlFeedGuard.h"

#include <simdjson.h>

#include <cstring>
#include <string_view>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace brevlin {

namespace {

// Bytes an entity reference's name may hold ("&name;", "&#160;", "&#xA0;").
bool isReferenceByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.' ||
           c == ':' || c == '#' || c >= 0x80;
}

// The length of the well-formed UTF-8 sequence at s (n bytes available), 0 when it is malformed,
// or -1 when it is a valid start that the end of the bytes cuts short. `matched` is then how many
// bytes from s belong to the malformed or cut sequence (its maximal valid beginning).
int sequenceLength(const unsigned char *s, qsizetype n, int *matched = nullptr) {
    const unsigned char c = s[0];
    int need;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) need = 1;
    else if (c == 0xE0) need = 2, lo = 0xA0;
    else if (c == 0xED) need = 2, hi = 0x9F;
    else if (c >= 0xE1 && c <= 0xEF) need = 2;
    else if (c == 0xF0) need = 3, lo = 0x90;
    else if (c == 0xF4) need = 3, hi = 0x8F;
    else if (c >= 0xF1 && c <= 0xF3) need = 3;
    else {
        if (matched) *matched = 1;
        return 0;
    }
    for (int i = 1; i <= need; ++i) {
        if (matched) *matched = i;
        if (i >= n) return -1;
        const unsigned char b = s[i];
        if (i == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) return 0;
    }
    return need + 1;
}

// The first byte that starts a malformed sequence, or n.
qsizetype firstMalformed(const unsigned char *s, qsizetype n) {
    qsizetype i = 0;
    while (i < n) {
        if (i + 8 <= n) {
            uint64_t word;
            std::memcpy(&word, s + i, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        const int len = sequenceLength(s + i, n - i);
        if (len <= 0) return i;
        i += len;
    }
    return n;
}

// The first quote or '>' from p on, or end.
const char *nextInTag(const char *p, const char *end) {
#ifdef __SSE2__
    const __m128i dquote = _mm_set1_epi8('"'), squote = _mm_set1_epi8('\''), gt = _mm_set1_epi8('>');
    for (; end - p >= 16; p += 16) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, dquote), _mm_cmpeq_epi8(b, squote)), _mm_cmpeq_epi8(b, gt));
        if (const int mask = _mm_movemask_epi8(hits)) return p + __builtin_ctz(unsigned(mask));
    }
#endif
    for (; p < end; ++p)
        if (*p == '"' || *p == '\'' || *p == '>') return p;
    return end;
}

}  // namespace

std::optional<bool> declaresUtf8(QByteArrayView head) {
    if (head.size() < 2) return std::nullopt;
    if (head[0] == '\0' || head[1] == '\0' || (uchar(head[0]) == 0xFE && uchar(head[1]) == 0xFF) ||
        (uchar(head[0]) == 0xFF && uchar(head[1]) == 0xFE))
        return false;  // UTF-16 (or 32), which the reader detects itself
    constexpr std::string_view kBom = "\xEF\xBB\xBF", kOpen = "<?xml";
    const std::string_view all(head.data(), size_t(head.size()));
    if (kBom.starts_with(all)) return std::nullopt;
    const std::string_view rest = all.starts_with(kBom) ? all.substr(kBom.size()) : all;
    if (rest.size() <= kOpen.size()) {
        if (kOpen.starts_with(rest)) return std::nullopt;
        return true;
    }
    // "<?xml" and a blank open the declaration; "<?xml-stylesheet" is another instruction.
    const char after = rest[kOpen.size()];
    if (!rest.starts_with(kOpen) || (after != ' ' && after != '\t' && after != '\r' && after != '\n')) return true;
    const size_t end = rest.find("?>");
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view inside = rest.substr(0, end);
    const size_t at = inside.find("encoding");
    if (at == std::string_view::npos) return true;
    const size_t open = inside.find_first_of("\"'", at);
    if (open == std::string_view::npos) return true;
    const size_t close = inside.find(inside[open], open + 1);
    if (close == std::string_view::npos) return true;
    const QByteArray name = QByteArray(inside.data() + open + 1, qsizetype(close - open - 1)).trimmed().toLower();
    return name == "utf-8" || name == "utf8";
}

qsizetype XmlFeedGuard::scan(QByteArrayView view) {
    const char *buf = view.data();
    const qsizetype size = view.size();
    const std::string_view all(buf, size_t(size));
    m_scanned += size - std::max<qsizetype>(m_scan, 0);
    const auto endToken = [&](qsizetype next) {
        m_kind = Kind::text;
        m_scan = next;
    };
    while (true) {
        switch (m_kind) {
        case Kind::text: {
            const void *lt = m_scan < size ? std::memchr(buf + m_scan, '<', size_t(size - m_scan)) : nullptr;
            if (!lt) {
                // An entity reference cut by the end of the piece stays for the next one. Only the
                // bytes not yet scanned are walked back over: those before them are all the held
                // reference's name, or not part of one.
                const qsizetype from = std::max<qsizetype>(m_scan, 0);
                qsizetype i = size;
                while (i > from && isReferenceByte(uchar(buf[i - 1]))) --i;
                m_scanned += size - i;
                if (i > from || m_reference < 0) m_reference = i > 0 && buf[i - 1] == '&' ? i - 1 : -1;
                m_scan = size;
                return m_reference >= 0 ? m_reference : size;
            }
            m_reference = -1;
            m_tokenStart = static_cast<const char *>(lt) - buf;
            m_kind = Kind::open;
            break;
        }
        case Kind::open: {
            const std::string_view rest = all.substr(size_t(m_tokenStart));
            if (rest.size() < 2) return m_tokenStart;
            if (rest[1] == '?') {
                m_kind = Kind::pi;
                m_scan = m_tokenStart + 2;
            } else if (rest[1] != '!') {
                m_kind = Kind::tag;
                m_quote = 0;
                m_scan = m_tokenStart + 1;
            } else if (std::string_view("<!--").starts_with(rest.substr(0, 4)) && rest.size() < 4) {
                return m_tokenStart;
            } else if (rest.starts_with("<!--")) {
                m_kind = Kind::comment;
                m_scan = m_tokenStart + 4;
            } else if (std::string_view("<![CDATA[").starts_with(rest.substr(0, 9)) && rest.size() < 9) {
                return m_tokenStart;
            } else if (rest.starts_with("<![CDATA[")) {
                m_kind = Kind::cdata;
                m_scan = m_tokenStart + 9;
            } else {
                m_kind = Kind::decl;
                m_quote = 0;
                m_subset = false;
                m_inner = Inner::none;
                m_scan = m_tokenStart + 2;
            }
            break;
        }
        case Kind::tag: {
            // Most of a guide's bytes are its tags' attributes: found a block at a time.
            const char *p = buf + m_scan, *const end = buf + size;
            while (p < end) {
                if (m_quote) {
                    const void *close = std::memchr(p, m_quote, size_t(end - p));
                    p = close ? static_cast<const char *>(close) + 1 : end;
                    if (!close) break;
                    m_quote = 0;
                    continue;
                }
                p = nextInTag(p, end);
                if (p == end || *p == '>') break;
                m_quote = *p++;
            }
            if (p >= end) {
                m_scan = size;
                return m_tokenStart;
            }
            endToken(p - buf + 1);
            break;
        }
        case Kind::decl: {
            // A quote starts a literal only where XML has one: in the declaration itself and in
            // the markup declarations of its internal subset, not in the subset's comments and
            // processing instructions ("<!-- it's -->").
            qsizetype i = m_scan;
            bool ended = false;
            for (; i < size && !ended; ++i) {
                const char c = buf[i];
                if (m_quote) {
                    if (c == m_quote) m_quote = 0;
                    continue;
                }
                if (!m_subset) {
                    if (c == '"' || c == '\'') m_quote = c;
                    else if (c == '[') m_subset = true;
                    else if (c == '>') ended = true;
                    continue;
                }
                switch (m_inner) {
                case Inner::comment:
                case Inner::pi: {
                    const std::string_view close = m_inner == Inner::comment ? "-->" : "?>";
                    const size_t at = all.find(close, size_t(i));
                    if (at == std::string_view::npos) {
                        m_scan = std::max(i, size - qsizetype(close.size()) + 1);
                        return m_tokenStart;
                    }
                    i = qsizetype(at + close.size()) - 1;
                    m_inner = Inner::none;
                    break;
                }
                case Inner::markup:
                    if (c == '"' || c == '\'') m_quote = c;
                    else if (c == '>') m_inner = Inner::none;
                    break;
                case Inner::none:
                    if (c == ']') {
                        m_subset = false;
                    } else if (c == '<') {
                        const std::string_view rest = all.substr(size_t(i), 4);
                        if (rest.size() < 4 && (rest.size() < 2 || std::string_view("<!--").starts_with(rest))) {
                            m_scan = i;  // which kind of markup opens here is known with more bytes
                            return m_tokenStart;
                        }
                        if (rest[1] == '?') {
                            m_inner = Inner::pi;
                            i += 1;
                        } else if (rest.starts_with("<!--")) {
                            m_inner = Inner::comment;
                            i += 3;
                        } else {
                            m_inner = Inner::markup;
                        }
                    }
                    break;
                }
            }
            if (!ended) {
                m_scan = size;
                return m_tokenStart;
            }
            endToken(i);
            break;
        }
        case Kind::comment:
        case Kind::cdata:
        case Kind::pi: {
            const std::string_view close = m_kind == Kind::comment ? "-->" : m_kind == Kind::cdata ? "]]>" : "?>";
            const qsizetype body = m_tokenStart + (m_kind == Kind::comment ? 4 : m_kind == Kind::cdata ? 9 : 2);
            const qsizetype from = std::max(body, m_scan - qsizetype(close.size()) + 1);
            const size_t at = all.find(close, size_t(from));
            if (at == std::string_view::npos) {
                m_scan = size;
                return m_tokenStart;
            }
            endToken(qsizetype(at + close.size()));
            break;
        }
        }
    }
}

bool XmlFeedGuard::passOn(QByteArrayView bytes) {
    if (bytes.isEmpty()) return true;
    // Guides are valid UTF-8 nearly always: a vector check first, the repair only when it fails.
    if (!m_repair || simdjson::validate_utf8(bytes.data(), size_t(bytes.size()))) return m_out(bytes);
    const auto *s = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype bad = firstMalformed(s, n);
    if (bad == n) return m_out(bytes);
    m_repaired.clear();
    m_repaired.reserve(n + 16);
    qsizetype from = 0;
    while (bad < n) {
        m_repaired.append(bytes.sliced(from, bad - from));
        m_repaired.append("\xEF\xBF\xBD");  // one for the whole broken sequence
        int matched = 1;
        sequenceLength(s + bad, n - bad, &matched);
        from = bad + matched;
        bad = from + firstMalformed(s + from, n - from);
    }
    m_repaired.append(bytes.sliced(from));
    return m_out(m_repaired);
}

qsizetype XmlFeedGuard::cutPoint(QByteArrayView buf) {
    qsizetype cut = scan(buf);
    if (m_repair && cut == buf.size()) {
        // Never pass on the first bytes of a character whose rest is still to come.
        qsizetype j = cut - 1;
        while (j > 0 && j > cut - 4 && (uchar(buf[j]) & 0xC0) == 0x80) --j;
        if (j >= 0 && uchar(buf[j]) >= 0xC0 && sequenceLength(reinterpret_cast<const unsigned char *>(buf.data()) + j, cut - j) < 0)
            cut = j;
    }
    return cut;
}

void XmlFeedGuard::consumed(qsizetype cut) {
    m_tokenStart = std::max<qsizetype>(m_tokenStart - cut, 0);
    if (m_reference >= 0) m_reference -= cut;
    m_scan -= cut;
}

bool XmlFeedGuard::push(QByteArrayView bytes) {
    if (m_error) return false;
    if (!m_held.isEmpty()) {
        // The held token is completed with as few of the new bytes as it takes; the rest are
        // scanned and passed on where they lie, not copied behind it.
        const qsizetype held = m_held.size();
        qsizetype used = 0, cut = 0;
        for (qsizetype step = 4096;; step *= 2) {
            const qsizetype more = std::min(step, bytes.size() - used);
            m_held.append(bytes.sliced(used, more));
            used += more;
            cut = cutPoint(m_held);
            if (cut >= held || used == bytes.size()) break;
        }
        const bool ok = passOn(QByteArrayView(m_held).first(cut));
        consumed(cut);
        if (cut < held || used == bytes.size()) {
            m_held.remove(0, cut);
            return checkHeld() && ok;
        }
        m_held.clear();
        if (!ok) return false;
        bytes = bytes.sliced(cut - held);  // the scan's positions are now in these bytes
    }
    const qsizetype cut = cutPoint(bytes);
    const bool ok = passOn(bytes.first(cut));
    consumed(cut);
    m_held = bytes.sliced(cut).toByteArray();
    return checkHeld() && ok;
}

bool XmlFeedGuard::checkHeld() {
    if (m_held.size() <= kMaxToken) return true;
    m_error = "Markup token over " + QByteArray::number(kMaxToken) + " bytes";
    return false;
}

bool XmlFeedGuard::finish() {
    if (m_error) return false;
    const QByteArray rest = std::exchange(m_held, {});
    return passOn(rest);
}

}  // namespace brevlin
