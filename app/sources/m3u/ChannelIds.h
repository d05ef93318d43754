#pragma once
// Stable ids and slugs of playlist channels and groups.

#include "app/core/StableHash.h"

#include <QString>
#include <optional>

namespace brevlin {

// 1,000,000,000 plus a remainder below 1,000,000,000 of the 64-bit FNV-1a of
// "id:<tvgId>|<url>" (with a non-empty tvgId) or "name:<name>|<url>".
qint64 playlistChannelId(const QString &name, const QString &url, const std::optional<QString> &tvgId = {});

// The category id of a group title: lower-case ASCII words joined by "_", with an 8-digit hex
// hash of the title appended when it holds anything beyond ASCII; "uncategorized" for nothing.
QString groupSlug(const QString &title);

}  // namespace brevlin
