/*
 * Tells a whole media file from a live address by its extension, and reduces a provider's request
 * header to a form that may be sent.
 */
#include "app/player/engine/StreamAddress.h"

#include <QRegularExpression>
#include <QUrl>

namespace brevlin {

bool isMediaFileAddress(const QString &address) {
    const QString path = QUrl(address.trimmed()).path();
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // lastIndexOf() gives -1 when absent, so this rejects paths without a dot and dots in a folder
    // name: "/v1.2/live" has dot 3, slash 5.
    if (dot <= slash) return false;
    // Containers of whole files only: live channels come as MPEG-TS, HLS or FLV.
    static const QStringList files = {"mp4", "m4v", "mkv", "mov", "avi", "wmv", "webm"};
    return files.contains(path.mid(dot + 1).toLower());
}

std::optional<std::pair<QString, QString>> cleanRequestHeader(const QString &name, const QString &value) {
    static const QRegularExpression token(QStringLiteral("^[!#$%&'*+.^_`|~0-9A-Za-z-]+$"));
    const QString n = name.trimmed();
    if (!token.match(n).hasMatch()) return std::nullopt;
    const QString lower = n.toLower();
    if (lower == QLatin1String("host") || lower == QLatin1String("cookie") || lower == QLatin1String("content-length"))
        return std::nullopt;
    QString v;
    v.reserve(value.size());
    for (QChar c : value)
        if (c.unicode() >= 32 && c.unicode() != 127) v.append(c);
    // Trimmed after the filter, since a dropped trailing control character can leave a blank at
    // the end.
    v = v.trimmed();
    if (v.isEmpty()) return std::nullopt;
    return std::pair{n, v};
}

}  // namespace brevlin
