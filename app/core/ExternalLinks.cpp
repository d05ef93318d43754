/*
 * Tests a link against a short list of schemes and hands it to the desktop services only when it
 * passes; each open function repeats its own test, so callers need not ask first.
 */
#include "app/core/ExternalLinks.h"

#include <QDesktopServices>
#include <QUrl>

namespace brevlin {

bool isLaunchableLink(const QString &text) {
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == "https") return !url.host().isEmpty();
    return scheme == "market" || scheme == "itms-apps" || scheme == "itms-appss";
}

QCoro::Task<bool> openExternalLink(QString text) {
    if (!isLaunchableLink(text)) co_return false;
    try {
        co_return QDesktopServices::openUrl(QUrl(text.trimmed()));
    } catch (...) {
        co_return false;
    }
}

bool isWebLink(const QString &text) {
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    return url.isValid() && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 && !url.host().isEmpty() &&
           url.userInfo().isEmpty();
}

QCoro::Task<bool> openWebLink(QString text) {
    if (!isWebLink(text)) co_return false;
    // Every link that passes isWebLink also passes isLaunchableLink, so the second test inside
    // openExternalLink turns nothing away here.
    auto opened = openExternalLink(std::move(text));
    co_return co_await opened;
}

}  // namespace brevlin
