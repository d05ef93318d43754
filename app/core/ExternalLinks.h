#pragma once
// Links the program hands to the system: to the browser or a store app, never anything else.

#include <QCoro/QCoroTask>
#include <QString>

namespace brevlin {

// True for https links with a host and for store links (market, itms-apps, itms-appss).
bool isLaunchableLink(const QString &text);
// Opens a launchable link in the browser or store app; false when refused or on any failure.
QCoro::Task<bool> openExternalLink(QString text);

// The stricter test of links that come from IPTV sources (trailers): https with a host and no
// user part; store schemes and everything else are refused.
bool isWebLink(const QString &text);
// Opens such a link in the browser; false when refused or on any failure.
QCoro::Task<bool> openWebLink(QString text);

}  // namespace brevlin
