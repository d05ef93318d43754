#pragma once
// Per-channel HTTP headers of playlist entries: which names a playlist may set and how header
// queries ("User-Agent=...&Referer=...") are read. The cleaning every header passes before it is
// handed to the player, cleanChannelHeaders, sits beside the channel record (ContentRecords.h),
// as the catalogue cache's reader applies it too.

#include <QMap>
#include <QString>
#include <optional>

namespace brevlin {

using HeaderMap = QMap<QString, QString>;

// "User-Agent", "Referer" or "Origin" for the spellings playlists use; none for any other key.
std::optional<QString> canonicalHeaderName(QStringView key);

// Percent-decodes a URI component as UTF-8 ("+" stays "+"). None when the text is not valid
// percent-encoded ASCII: a "%" without two hex digits, a character above U+007F, or escapes
// that do not form UTF-8.
std::optional<QString> decodeUriComponent(QStringView text);

// Adds the known headers of "key=value&key=value" to `headers` (later values replace earlier
// ones; unknown keys and parts without "=" are skipped). Returns the names whose values were not
// valid percent-encoding; those headers are left out.
QList<QString> parseHeaderQuery(QStringView text, HeaderMap &headers);

}  // namespace brevlin
