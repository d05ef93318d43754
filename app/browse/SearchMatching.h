#pragma once
// One matching rule for the desktop field and the search screen: the folded query occurs in the
// folded title, and the first kind of occurrence decides the class: at the start (prefix), after
// a separator (wordStart: a character that is not an ASCII digit or letter and not above 127) or
// only inside words (inside). Results are grouped by class in SearchMatch order; each group
// keeps list order.
//
// FoldedTitles holds the folded UTF-8 titles of a list laid end to end, each followed by a NUL,
// so one keystroke is one memmem pass over the buffer (never a per-title call) plus a pass over
// the listed items. Threads: any; a FoldedTitles is immutable once built.

#include "app/browse/BrowseEnums.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace brevlin {

// Both texts folded (UTF-16 code units).
std::optional<SearchMatch> matchTitle(QStringView title, QStringView query);

// The query as the matcher takes it: trimmed, then folded, in UTF-8.
QByteArray foldedQuery(QStringView query);

class FoldedTitles {
public:
    FoldedTitles() = default;
    // titleOf(i) for i in [0, count).
    FoldedTitles(int count, const std::function<QString(int)> &titleOf);

    int count() const { return int(m_starts.size()); }
    QByteArrayView title(int i) const;
    const QByteArray &buffer() const { return m_buffer; }

    // Per title: 0 no match, else 1 + the SearchMatch. `query` is folded and not empty.
    std::vector<uint8_t> classify(QByteArrayView query) const;

private:
    QByteArray m_buffer;
    std::vector<int32_t> m_starts;
};

// The items (indexes into the titles' list) that match, grouped by class, each group in the
// order of `items`.
std::vector<int> groupByMatch(const std::vector<int> &items, const std::vector<uint8_t> &classes);

}  // namespace brevlin
