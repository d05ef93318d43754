#pragma once
// Links the program hands to the system: to the browser or a store app, never anything else.

#include <QCoro/QCoroTask>
#include <QString>

namespace brevlin {

// True for https links with a host and for store links (market, itms-apps, itms-appss).
bool isLaunchableLink(const QString &text);
// Opens a launchable link in the browser or store app; false when refused or on any failure.
QCoro::Task<bool> openExternalLink(QString text);

}  // namespace brevlin
