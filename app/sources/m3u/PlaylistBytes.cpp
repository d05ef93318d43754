#include "app/sources/m3u/PlaylistBytes.h"

#include "app/core/Gzip.h"
#include "app/sources/m3u/ChannelIds.h"
#include "app/sources/m3u/M3uParser.h"

#include <QUrl>

namespace brevlin {

namespace {

QByteArrayView skipLeadingSpaceAndBom(QByteArrayView b) {
    for (;;) {
        if (!b.isEmpty() && (b[0] == ' ' || b[0] == '\t' || b[0] == '\r' || b[0] == '\n' || b[0] == '\f' || b[0] == '\v'))
            b = b.sliced(1);
        else if (b.size() >= 3 && uint8_t(b[0]) == 0xEF && uint8_t(b[1]) == 0xBB && uint8_t(b[2]) == 0xBF)
            b = b.sliced(3);
        else
            return b;
    }
}

}  // namespace

QByteArray gunzipPlaylist(QByteArrayView bytes) { return gunzipCapped(bytes); }

PlaylistBodyShape playlistBodyShape(QByteArrayView bytes) {
    const QByteArrayView head = skipLeadingSpaceAndBom(bytes);
    if (head.isEmpty()) return PlaylistBodyShape::empty;
    if (head.startsWith("#EXTM3U")) return PlaylistBodyShape::playlist;
    // MPEG-TS packets start with the sync byte every 188 bytes; other media carry NUL bytes early.
    if (uint8_t(head[0]) == 0x47 && (head.size() < 189 || uint8_t(head[188]) == 0x47)) return PlaylistBodyShape::binary;
    if (head.first(std::min<qsizetype>(head.size(), 4096)).contains('\0')) return PlaylistBodyShape::binary;
    const QByteArray start = head.first(std::min<qsizetype>(head.size(), 1024)).toByteArray().toLower();
    if (start.startsWith('<') && (start.contains("<html") || start.contains("<!doctype") || start.contains("<head") ||
                                  start.contains("<body") || start.contains("<title")))
        return PlaylistBodyShape::html;
    return PlaylistBodyShape::text;
}

PlaylistParseOutcome parsePlaylistBytes(const PlaylistParseJob &job) {
    QByteArray bytes = job.gzip ? gunzipPlaylist(job.bytes) : job.bytes;
    // The channels keep these bytes for as long as they live, so the spare capacity of a body
    // that grew while it arrived is given back first (in place when the bytes are not shared).
    if (bytes.capacity() - bytes.size() > bytes.size() / 8) bytes.squeeze();
    PlaylistParseOutcome out;
    out.playlist = parseM3u(bytes, job.options);
    out.shape = playlistBodyShape(bytes);
    out.startsWithHeader = out.shape == PlaylistBodyShape::playlist;
    return out;
}

bool isDirectMediaUrl(const QString &url) {
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid()) return false;
    const QString path = parsed.path().toLower();
    for (const char *ext : {".ts", ".mp4", ".mkv", ".avi", ".mov"})
        if (path.endsWith(QLatin1String(ext))) return true;
    return false;
}

ParsedPlaylist singleStreamPlaylist(const QString &url, const QString &uncategorizedName) {
    const QUrl parsed(url);
    const QString name = parsed.isValid() && !parsed.host().isEmpty() ? parsed.host() : url;
    LiveStream channel;
    channel.name = name;
    channel.url = url;
    channel.streamId = QString::number(playlistChannelId(name, url));
    channel.categoryId = QStringLiteral("uncategorized");
    ParsedPlaylist playlist;
    playlist.channels.append(std::move(channel));
    playlist.groups.append(MediaCategory{QStringLiteral("uncategorized"), uncategorizedName});
    return playlist;
}

}  // namespace brevlin
