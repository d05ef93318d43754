#pragma once
// The M3U/M3U8 parser: one pass over the lines of a playlist's UTF-8 bytes.
//
// Lines end at "\n" (a "\r" before it belongs to the line break; a lone "\r" does not split).
// Each line is trimmed; "#EXTM3U" gives the guide URL (x-tvg-url, else url-tvg, first of a
// comma list), "#EXTINF" opens an entry with its attributes and title, "#EXTGRP:",
// "#EXTVLCOPT:", "#EXTHTTP:" and "#KODIPROP:" add a group, headers or a DRM mark, an "#EXT-X-"
// tag (other than "#EXT-X-KODIPROP") ends the parse as an HLS manifest, and the next line that
// is not a comment is the entry's URL, optionally followed by "|" and a header query. Entries
// marked with license_type or license_key are dropped. A missing "#EXTM3U" header is tolerated;
// a leading byte order mark is skipped. Values are read as UTF-8, malformed sequences
// becoming U+FFFD. The channels' texts are slices of `utf8` (Text.h), so the parse copies
// almost nothing and the records keep the playlist's bytes alive. Pure; safe on any thread.

#include "app/sources/m3u/ParsedPlaylist.h"

#include <QByteArray>

namespace brevlin {

ParsedPlaylist parseM3u(const QByteArray &utf8, const M3uParseOptions &options = {});
inline ParsedPlaylist parseM3u(const QString &text, const M3uParseOptions &options = {}) {
    return parseM3u(text.toUtf8(), options);
}

// The title of an "#EXTINF" line: the text after the first comma outside double quotes, trimmed;
// with unbalanced quotes, the text after the last comma; none without a comma.
std::optional<QString> extinfTitle(QStringView line);

}  // namespace brevlin
