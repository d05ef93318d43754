/*
 * Derives box names from ids: "user-1" is kept as it is, while "a@b" or an empty id is hashed.
 */
#include "app/boxstore/storage/BoxNames.h"

#include <QCryptographicHash>
#include <QRegularExpression>

namespace brevlin {

QString safeBoxKey(const QString &id) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]{1,120}$"));
    if (plain.match(id).hasMatch()) return id;
    // The result is 42 characters long: the prefix and 40 hex digits.
    return QStringLiteral("h-") +
           QString::fromLatin1(QCryptographicHash::hash(id.toUtf8(), QCryptographicHash::Sha1).toHex());
}

QString scopedBoxName(const QString &prefix, const QString &id) { return prefix + QLatin1Char('_') + safeBoxKey(id); }

QString accountBoxName(const QString &owner) { return scopedBoxName(QStringLiteral("CachedAccount"), owner); }

}  // namespace brevlin
