/*
 * Formats a frame as one line of text, printing null for an unset length.
 */
#include "app/boxstore/engine/Frame.h"

namespace brevlin::tarn {

QString Frame::toString() const {
    const QString len = length ? QString::number(*length) : QStringLiteral("null");
    if (deleted) return QStringLiteral("Frame.deleted(key: %1, length: %2)").arg(key.toString(), len);
    // One arg() call fills every place, so "%2" inside a key stays.
    return QStringLiteral("Frame(key: %1, value: %2, length: %3, offset: %4)")
        .arg(key.toString(), value.toString(), len, QString::number(offset));
}

}  // namespace brevlin::tarn
