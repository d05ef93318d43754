#include "app/core/net/StreamAddress.h"

#include <QStringList>
#include <QUrl>

namespace brevlin {

bool isNetworkStreamAddress(QStringView address) {
    const QString trimmed = address.trimmed().toString();
    // A line break would let a playlist smuggle a second command or header into the engine.
    for (QChar c : trimmed)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return false;
    const qsizetype colon = trimmed.indexOf(QLatin1String("://"));
    if (colon <= 0) return false;
    const QString scheme = trimmed.left(colon).toLower();
    static const QStringList allowed = {"http", "https", "rtmp", "rtmps", "rtsp", "rtp", "udp", "mms"};
    if (!allowed.contains(scheme)) return false;
    // udp and rtp may name no host ("udp://@:1234" listens on a port); the others need one.
    const QUrl url(trimmed, QUrl::StrictMode);
    return url.isValid() && (!url.host().isEmpty() || scheme == QLatin1String("udp") || scheme == QLatin1String("rtp"));
}

}  // namespace brevlin
