/*
 * Classifies folded titles against a folded query, one title at a time or over a whole list packed
 * into one buffer. Building the buffer records where each title starts; classify scans the bytes
 * and uses those offsets to find the title that holds a hit. Its class codes then drive
 * groupByMatch. Both foldedQuery and the constructor turn NULs into spaces, so such a query cannot
 * match across two titles.
 */
#include "app/browse/SearchMatching.h"

#include "app/browse/FoldTitle.h"

#include <array>
#include <cstring>

namespace brevlin {

namespace {

// Works for UTF-16 units and UTF-8 bytes alike, because every byte of a non-ASCII character is
// above 127. Upper-case ASCII letters would count as separators, so callers pass folded text.
bool isWordUnit(unsigned c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c > 127; }

}  // namespace

std::optional<SearchMatch> matchTitle(QStringView t, QStringView q) {
    if (q.isEmpty()) return std::nullopt;
    qsizetype i = t.indexOf(q);
    if (i < 0) return std::nullopt;
    if (i == 0) return SearchMatch::prefix;
    // Here i is at least 1, so there is a character before it. A hit inside a word does not settle
    // the class: "art" in "cart art" is found at 1, after "c", then at 5, after the space, which
    // gives wordStart.
    while (i >= 0) {
        if (!isWordUnit(t.at(i - 1).unicode())) return SearchMatch::wordStart;
        i = t.indexOf(q, i + 1);
    }
    return SearchMatch::inside;
}

QByteArray foldedQuery(QStringView query) {
    QByteArray q = foldTitleUtf8(query.trimmed());
    q.replace('\0', ' ');
    return q;
}

FoldedTitles::FoldedTitles(int count, const std::function<QString(int)> &titleOf) {
    m_starts.reserve(size_t(count));
    m_buffer.reserve(qsizetype(count) * 24);
    for (int i = 0; i < count; ++i) {
        // Offsets are 32-bit, so the packed titles have to stay below 2 GiB.
        m_starts.push_back(int32_t(m_buffer.size()));
        QByteArray folded = foldTitleUtf8(titleOf(i));
        // A NUL inside a title would join it to the next one in the scan.
        folded.replace('\0', ' ');
        m_buffer.append(folded);
        m_buffer.append('\0');
    }
}

QByteArrayView FoldedTitles::title(int i) const {
    const int32_t start = m_starts[size_t(i)];
    // The - 1 drops the closing NUL. "ab" and "c" start at 0 and 3 in a buffer of 5 bytes, so
    // title 0 covers bytes 0 to 2 and title 1 bytes 3 to 4, ends excluded.
    const int32_t end = (size_t(i) + 1 < m_starts.size() ? m_starts[size_t(i) + 1] : int32_t(m_buffer.size())) - 1;
    return QByteArrayView(m_buffer.constData() + start, end - start);
}

std::vector<uint8_t> FoldedTitles::classify(QByteArrayView query) const {
    std::vector<uint8_t> out(m_starts.size(), 0);
    if (query.isEmpty() || m_starts.empty()) return out;
    const char *base = m_buffer.constData();
    const char *end = base + m_buffer.size();
    const char *from = base;
    size_t entry = 0;
    const size_t n = m_starts.size();
    while (from < end) {
        const void *hit = memmem(from, size_t(end - from), query.data(), size_t(query.size()));
        if (!hit) break;
        const auto pos = int32_t(static_cast<const char *>(hit) - base);
        // Hits only move forward, so the title that holds one is found by walking on.
        while (entry + 1 < n && m_starts[entry + 1] <= pos) ++entry;
        const int32_t start = m_starts[entry];
        const int32_t next = entry + 1 < n ? m_starts[entry + 1] : int32_t(m_buffer.size());
        // A prefix or word start is final for its title, so the scan jumps to the next title. When
        // pos is past start, the byte before it belongs to the same title.
        if (pos == start) {
            out[entry] = 1 + uint8_t(SearchMatch::prefix);
            from = base + next;
        } else if (!isWordUnit(static_cast<unsigned char>(base[pos - 1]))) {
            out[entry] = 1 + uint8_t(SearchMatch::wordStart);
            from = base + next;
        } else {
            out[entry] = 1 + uint8_t(SearchMatch::inside);
            // Moving one byte on lets a later hit in this title raise its class to wordStart.
            from = base + pos + 1;
        }
    }
    return out;
}

std::vector<int> groupByMatch(const std::vector<int> &items, const std::vector<uint8_t> &classes) {
    std::array<std::vector<int>, 3> groups;
    // Class 0 is skipped and classes 1 to 3 fill groups 0 to 2. Items {4, 1, 2} with classes 3, 1
    // and 1 come out as {1, 2, 4}.
    for (int i : items)
        if (const uint8_t c = classes[size_t(i)]) groups[c - 1].push_back(i);
    std::vector<int> out;
    out.reserve(groups[0].size() + groups[1].size() + groups[2].size());
    for (auto &g : groups) out.insert(out.end(), g.begin(), g.end());
    return out;
}

}  // namespace brevlin
