#pragma once
// The worker job of a playlist load and the helpers around it: inflation, the verdict on what a
// downloaded body was, and the one-channel playlist of a URL that is itself a stream.

#include "app/sources/m3u/ParsedPlaylist.h"

#include <QByteArray>

namespace brevlin {

// What a body that yielded no channels was.
enum class PlaylistBodyShape {
    playlist,  // begins with "#EXTM3U" (after white space and a byte order mark)
    html,      // an HTML page: a portal login, an error or a block page
    text,      // other text without any channel (an error message, JSON)
    binary,    // media data: the URL is a stream
    empty,
};

struct PlaylistParseJob {
    QByteArray bytes;
    bool gzip = false;
    M3uParseOptions options;
};

struct PlaylistParseOutcome {
    ParsedPlaylist playlist;
    bool startsWithHeader = false;
    PlaylistBodyShape shape = PlaylistBodyShape::empty;
};

// Inflates (when asked), parses and judges the body. Throws FormatError for gzip data that is
// broken or inflates past the capped sink's limit (SizeCappedByteSink, 157,286,400 bytes). Pure;
// meant for runInWorker.
PlaylistParseOutcome parsePlaylistBytes(const PlaylistParseJob &job);
QByteArray gunzipPlaylist(QByteArrayView bytes);

PlaylistBodyShape playlistBodyShape(QByteArrayView bytes);

// True when the URL's path, lower-cased and without its query, ends in a media file extension
// (.ts, .mp4, .mkv, .avi, .mov).
bool isDirectMediaUrl(const QString &url);

// A playlist whose only channel plays `url`: named after its host, in the "uncategorized" group.
ParsedPlaylist singleStreamPlaylist(const QString &url, const QString &uncategorizedName);

}  // namespace brevlin
