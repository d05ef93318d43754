#include "app/player/engine/StreamAddress.h"

#include <QRegularExpression>
#include <QUrl>
#include <array>

namespace brevlin {

bool isStreamAddressAllowed(const QString &address) {
    static const std::array<QLatin1String, 8> schemes{
        QLatin1String("http"), QLatin1String("https"), QLatin1String("rtmp"), QLatin1String("rtmps"),
        QLatin1String("rtsp"), QLatin1String("rtp"),   QLatin1String("udp"),  QLatin1String("mms")};
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    for (const auto &s : schemes)
        if (scheme == s) return true;
    return false;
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
    v = v.trimmed();
    if (v.isEmpty()) return std::nullopt;
    return std::pair{n, v};
}

}  // namespace brevlin
