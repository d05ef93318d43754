#pragma once
// M3U and M3U8 playlists: what a parse yields, and the seam of the playlist library.
//
// - parseM3u (M3uParser.h) is a pure function of the playlist's UTF-8 bytes and its options; it
//   never throws and never touches the network. A bad value inside one entry (a header that is
//   not valid percent-encoding) costs that entry its header and adds a PlaylistWarning; the rest
//   of the playlist is unaffected.
// - parsePlaylistBytes (PlaylistBytes.h) is the whole worker job: inflation, decoding, parsing
//   and a verdict on what the body was (a playlist, an HTML page, other text, binary data). It runs
//   on a worker thread (runInWorker) and takes and returns plain values by copy.
// - Channel ids are stable: derived from the guide id (or the name) and the URL, so a reload of the
//   same playlist gives the same ids in the same order (ChannelIds.h).
// - Stream URLs and headers are data. Nothing here opens a stream; headers are cleaned so that a
//   playlist cannot inject lines or replace a request's Host, Cookie or Content-Length.

#include "app/records/ContentRecords.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

namespace brevlin {

struct PlaylistWarning {
    int line = 0;     // 1-based line of the playlist text
    QString message;  // names the header and the channel when known
    bool operator==(const PlaylistWarning &) const = default;
};

struct ParsedPlaylist {
    QList<LiveStream> channels;      // accepted entries, in playlist order
    QList<MediaCategory> groups;     // id = group slug, in order of first use
    std::optional<QString> epgUrl;   // the header line's guide URL
    bool isHlsManifest = false;      // stopped at an HLS tag before any channel
    QList<PlaylistWarning> warnings;
    bool operator==(const ParsedPlaylist &) const = default;
};

struct M3uParseOptions {
    QString uncategorizedName = QStringLiteral("Uncategorized");
    // The playlist's own address: URL lines without a scheme are resolved against it, so that a
    // relative entry never reaches the player as a local path. Empty: relative lines stay as written.
    // A line whose authority does not parse ("//host:99999/x") stays as written either way.
    QUrl baseUrl;
};

}  // namespace brevlin
