#include "app/player/engine/StreamAddress.h"

#include <QRegularExpression>

namespace brevlin {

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
    v = v.trimmed();
    if (v.isEmpty()) return std::nullopt;
    return std::pair{n, v};
}

}  // namespace brevlin
