#include "app/library/epg/XmlFeedGuard.h"

#include <cstring>
#include <string_view>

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

}  // namespace

bool declaresUtf8(QByteArrayView head) {
    if (head.size() >= 2 && (head[0] == '\0' || head[1] == '\0' || (uchar(head[0]) == 0xFE && uchar(head[1]) == 0xFF) ||
                             (uchar(head[0]) == 0xFF && uchar(head[1]) == 0xFE)))
        return false;  // UTF-16 (or 32), which the reader detects itself
    if (head.startsWith("\xEF\xBB\xBF")) head = head.sliced(3);
    if (!head.startsWith("<?xml")) return true;
    const std::string_view decl(head.data(), size_t(head.size()));
    const size_t end = decl.find("?>");
    const std::string_view inside = decl.substr(0, end);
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
    const auto endToken = [&](qsizetype next) {
        m_kind = Kind::text;
        m_scan = next;
    };
    while (true) {
        switch (m_kind) {
        case Kind::text: {
            const void *lt = m_scan < size ? std::memchr(buf + m_scan, '<', size_t(size - m_scan)) : nullptr;
            if (!lt) {
                m_scan = size;
                // An entity reference cut by the end of the piece stays for the next one.
                qsizetype i = size;
                // Bounded: what is held never passes the cap plus one piece.
                while (i > 0 && isReferenceByte(uchar(buf[i - 1]))) --i;
                if (i > 0 && buf[i - 1] == '&') {
                    m_scan = i - 1;
                    return i - 1;
                }
                return size;
            }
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
                m_brackets = 0;
                m_scan = m_tokenStart + 2;
            }
            break;
        }
        case Kind::tag:
        case Kind::decl: {
            qsizetype i = m_scan;
            for (; i < size; ++i) {
                const char c = buf[i];
                if (m_quote) {
                    if (c == m_quote) m_quote = 0;
                } else if (c == '"' || c == '\'') {
                    m_quote = c;
                } else if (m_kind == Kind::decl && c == '[') {
                    ++m_brackets;
                } else if (m_kind == Kind::decl && c == ']') {
                    --m_brackets;
                } else if (c == '>' && (m_kind == Kind::tag || m_brackets <= 0)) {
                    break;
                }
            }
            if (i == size) {
                m_scan = size;
                return m_tokenStart;
            }
            endToken(i + 1);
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
    if (!m_repair) return m_out(bytes);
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

bool XmlFeedGuard::push(QByteArrayView bytes) {
    if (m_error) return false;
    const bool holding = !m_held.isEmpty();
    if (holding) m_held.append(bytes);
    const QByteArrayView buf = holding ? QByteArrayView(m_held) : bytes;
    qsizetype cut = scan(buf);
    if (m_repair && cut == buf.size()) {
        // Never pass on the first bytes of a character whose rest is still to come.
        qsizetype j = cut - 1;
        while (j > 0 && j > cut - 4 && (uchar(buf[j]) & 0xC0) == 0x80) --j;
        if (j >= 0 && uchar(buf[j]) >= 0xC0 && sequenceLength(reinterpret_cast<const unsigned char *>(buf.data()) + j, cut - j) < 0)
            cut = j;
    }
    const bool ok = passOn(buf.first(cut));
    if (holding) m_held.remove(0, cut);
    else m_held = bytes.sliced(cut).toByteArray();
    m_tokenStart -= cut;
    m_scan -= cut;
    if (m_tokenStart < 0) m_tokenStart = 0;
    if (m_held.size() > kMaxToken) {
        m_error = "Markup token over " + QByteArray::number(kMaxToken) + " bytes";
        return false;
    }
    return ok;
}

bool XmlFeedGuard::finish() {
    if (m_error) return false;
    const QByteArray rest = std::exchange(m_held, {});
    return passOn(rest);
}

}  // namespace brevlin
