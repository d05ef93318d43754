#pragma once
// The program's version text and build number, written once by loadAppVersion at start-up and
// read by the remote configuration request, the crash keys and the gate's version label.

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

namespace brevlin {

struct AppVersion {
    QString version = QStringLiteral("0.0.0");  // until the package information is read
    std::optional<int64_t> build;
};

AppVersion &appVersion();

// What the platform's package information says (this build's own version data, "1.0.2+7").
struct PackageInfo {
    QString version;
    QString buildNumber;
};
using PackageInfoReader = std::function<QCoro::Task<std::optional<PackageInfo>>()>;
QCoro::Task<std::optional<PackageInfo>> readBuildPackageInfo();

// A failed read keeps both values; an empty version keeps the version; a build number that is
// not a decimal integer keeps the build number.
QCoro::Task<void> loadAppVersion(PackageInfoReader reader = readBuildPackageInfo);

// "1.0.2 (7)", or the version alone without a build number.
QString appVersionLabel();

}  // namespace brevlin
