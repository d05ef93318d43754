/*
 * Splits the version text compiled into the build at its first plus sign and copies the parts into
 * one process-wide AppVersion, from which the label is built. loadAppVersion has to finish before
 * the label is asked for, or the label shows the defaults.
 */
#include "app/core/AppVersion.h"

#ifndef BREVLIN_PACKAGE_VERSION
#define BREVLIN_PACKAGE_VERSION "0.0.0"
#endif

namespace brevlin {

AppVersion &appVersion() {
    static AppVersion version;
    return version;
}

QCoro::Task<std::optional<PackageInfo>> readBuildPackageInfo() {
    // The platform answer is read once per process.
    static const std::optional<PackageInfo> info = [] {
        const QString full = QStringLiteral(BREVLIN_PACKAGE_VERSION);
        const qsizetype plus = full.indexOf(QLatin1Char('+'));
        if (plus < 0) return PackageInfo{full, QString()};
        // "1.0.2+7" gives "1.0.2" and "7"; the empty build number above fails to parse later and
        // leaves build as it was.
        return PackageInfo{full.left(plus), full.mid(plus + 1)};
    }();
    co_return info;
}

QCoro::Task<void> loadAppVersion(PackageInfoReader reader) {
    std::optional<PackageInfo> info;
    try {
        info = co_await reader();
    } catch (...) {
        co_return;
    }
    if (!info) co_return;
    if (!info->version.isEmpty()) appVersion().version = info->version;
    bool ok = false;
    const qlonglong build = info->buildNumber.toLongLong(&ok, 10);
    if (ok) appVersion().build = build;
}

QString appVersionLabel() {
    const AppVersion &v = appVersion();
    if (!v.build) return v.version;
    return QStringLiteral("%1 (%2)").arg(v.version).arg(*v.build);
}

}  // namespace brevlin
