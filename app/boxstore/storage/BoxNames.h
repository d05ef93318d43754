#pragma once
// Names of per-owner and per-account boxes: the record name, an underscore and a key that is the
// id itself when it is 1 to 120 ASCII letters, digits, "_" or "-", else "h-" and the SHA-1 hex
// digest of the id's UTF-8 bytes. The engine lower-cases box names, so ids that differ only in
// letter case share a box file.

#include <QString>

namespace brevlin {

QString safeBoxKey(const QString &id);
QString scopedBoxName(const QString &prefix, const QString &id);
// "CachedAccount_<safe owner key>"
QString accountBoxName(const QString &owner);

}  // namespace brevlin
