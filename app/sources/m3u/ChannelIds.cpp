/*
 * Derives a channel's numeric id and a group's category id from their texts alone, so equal texts
 * give equal ids in any parse.
 */
#include "app/sources/m3u/ChannelIds.h"

namespace brevlin {

namespace {
const QString kUncategorized = QStringLiteral("uncategorized");
}  // namespace

qint64 playlistChannelId(const QString &name, const QString &url, const std::optional<QString> &tvgId) {
    const bool byId = tvgId && !tvgId->isEmpty();
    // The parser's channelId() hashes this same layout piece by piece, so both must change
    // together.
    const QByteArray key = ((byId ? QStringLiteral("id:") + *tvgId : QStringLiteral("name:") + name) + '|' + url).toUtf8();
    return stableIdFromHash(fnv1a64Bytes(key));
}

QString groupSlug(const QString &title) {
    const QString t = title.trimmed().toLower();
    if (t.isEmpty()) return kUncategorized;
    QString s;
    s.reserve(t.size());
    bool ascii = true;
    bool pendingUnderscore = false;
    for (QChar c : t) {
        const char16_t u = c.unicode();
        if (u >= 128) ascii = false;
        if ((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')) {
            // Written only between two words: "- News & Sport!" becomes "news_sport".
            if (pendingUnderscore && !s.isEmpty()) s += '_';
            pendingUnderscore = false;
            s += c;
        } else {
            pendingUnderscore = true;  // a run collapses to one "_"; edge runs vanish
        }
    }
    if (ascii) return s.isEmpty() ? kUncategorized : s;
    // Dropped letters would make titles collide: "Ciné" and "Cinà" both leave "cin", and the hash
    // of the lower-cased title tells them apart.
    const QString h = QStringLiteral("%1").arg(fnv1a32CodeUnits(t), 8, 16, QLatin1Char('0'));
    return s.isEmpty() ? QStringLiteral("g_") + h : s + '_' + h;
}

}  // namespace brevlin
