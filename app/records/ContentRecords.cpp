/*
 * Merges a freshly loaded catalogue into the one on screen and filters a channel's HTTP headers.
 * The merge takes each list on its own, so an empty fresh list leaves the shown one standing. Both
 * functions build a new result and leave their inputs untouched.
 */
#include "app/records/ContentRecords.h"

#include <QHash>

#include <algorithm>

namespace brevlin {

namespace {

bool isTokenChar(char16_t u) {
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')) return true;
    return QStringView(u"!#$%&'*+-.^_`|~").contains(QChar(u));
}

bool isStrippedChar(char16_t u) {
    // C0 and C1 controls, DEL, and the Unicode line and paragraph separators.
    return u < 0x20 || (u >= 0x7f && u <= 0x9f) || u == 0x2028 || u == 0x2029;
}

// Returns a reference to one of its arguments, so the caller has to copy it while both still live.
template <typename T>
const QList<T> &freshUnlessEmpty(const QList<T> &shown, const QList<T> &fresh) {
    return fresh.isEmpty() ? shown : fresh;
}
}  // namespace

CatalogSnapshot mergeCatalogSnapshot(const CatalogSnapshot &shown, const CatalogSnapshot &fresh) {
    CatalogSnapshot out;
    out.movies = freshUnlessEmpty(shown.movies, fresh.movies);
    out.liveStreams = freshUnlessEmpty(shown.liveStreams, fresh.liveStreams);
    out.movieCategories = freshUnlessEmpty(shown.movieCategories, fresh.movieCategories);
    out.seriesCategories = freshUnlessEmpty(shown.seriesCategories, fresh.seriesCategories);
    out.liveCategories = freshUnlessEmpty(shown.liveCategories, fresh.liveCategories);
    if (fresh.series.isEmpty()) {
        out.series = shown.series;
        return out;
    }
    // The pointers lead into shown.series, which must stay unchanged until the loop below ends.
    QHash<QString, const Series *> withEpisodes;
    for (const Series &s : shown.series)
        if (!s.seasonEpisodes.empty()) withEpisodes.insert(s.seriesId, &s);  // a later one replaces
    if (withEpisodes.isEmpty()) {
        out.series = fresh.series;
        return out;
    }
    out.series.reserve(fresh.series.size());
    for (const Series &s : fresh.series) {
        // Episodes the fresh series brings itself win; value() gives null for an id not in the
        // hash.
        const Series *old = s.seasonEpisodes.empty() ? withEpisodes.value(s.seriesId) : nullptr;
        // A different added time drops the old episodes, leaving the series without any.
        out.series.append(old && old->added == s.added ? s.withSeasonEpisodes(old->seasonEpisodes) : s);
    }
    return out;
}

std::optional<QMap<QString, QString>> cleanChannelHeaders(const QMap<QString, QString> &headers) {
    QMap<QString, QString> out;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        const QString &name = it.key();
        if (name.isEmpty() || !std::all_of(name.begin(), name.end(), [](QChar c) { return isTokenChar(c.unicode()); }))
            continue;
        if (name.compare(u"Host", Qt::CaseInsensitive) == 0 || name.compare(u"Cookie", Qt::CaseInsensitive) == 0 ||
            name.compare(u"Content-Length", Qt::CaseInsensitive) == 0)
            continue;
        // Stripping comes before trimming: "x", a space and U+0001 becomes "x " and then "x". CR
        // and LF vanish too, so a value can't start another header line.
        QString value;
        value.reserve(it.value().size());
        for (QChar c : it.value())
            if (!isStrippedChar(c.unicode())) value += c;
        value = value.trimmed();
        if (!value.isEmpty()) out.insert(name, value);
    }
    if (out.isEmpty()) return std::nullopt;
    return out;
}

}  // namespace brevlin
