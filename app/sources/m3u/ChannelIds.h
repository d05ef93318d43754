#pragma once
// Stable ids and slugs of playlist channels and groups.

#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <optional>

namespace brevlin {

// FNV-1a, 32 bits, over the UTF-16 code units of the text (whole units, not bytes).
uint32_t fnv1a32CodeUnits(QStringView text);
// FNV-1a, 32 and 64 bits, over bytes.
uint32_t fnv1a32Bytes(QByteArrayView bytes);
uint64_t fnv1a64Bytes(QByteArrayView bytes, uint64_t seed = 0xcbf29ce484222325ULL);

// The stable id made from a hash: 1,000,000,000 plus the hash's non-negative part modulo
// 1,000,000,000. Playlist channels and portal rows without a usable id both get theirs here.
inline qint64 stableIdFromHash(uint64_t hash) {
    return qint64((hash & 0x7fffffffffffffffULL) % 1'000'000'000ULL) + 1'000'000'000LL;
}

// 1,000,000,000 plus a remainder below 1,000,000,000 of the 64-bit FNV-1a of
// "id:<tvgId>|<url>" (with a non-empty tvgId) or "name:<name>|<url>".
qint64 playlistChannelId(const QString &name, const QString &url, const std::optional<QString> &tvgId = {});

// The category id of a group title: lower-case ASCII words joined by "_", with an 8-digit hex
// hash of the title appended when it holds anything beyond ASCII; "uncategorized" for nothing.
QString groupSlug(const QString &title);

}  // namespace brevlin
