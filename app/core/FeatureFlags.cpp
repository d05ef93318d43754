/*
 * Turns a remote settings map into on/off flags and small typed values. A call to featureFlags
 * goes through the service locator to the reader, which fetches the map and passes it to
 * featureFlagsFrom; nothing is cached here, so each call rebuilds the flags. Each setting is read
 * on its own, so one bad entry leaves the others intact.
 */
#include "app/core/FeatureFlags.h"

#include "app/core/ServiceLocator.h"

#include <QStringList>

namespace brevlin {

FeatureFlags featureFlags() {
    ServiceLocator &r = locator();
    // Asking before resolving gives the defaults to code that runs ahead of the reader's
    // registration.
    return r.isRegistered<FeatureFlagReader>() ? r.resolve<FeatureFlagReader>()->current() : FeatureFlags{};
}

FeatureFlags featureFlagsFrom(const Json &config) {
    FeatureFlags f;
    f.remotePlayEnabled = readBoolSetting(config, "remote_play_enabled", true);
    f.stalkerMagEnabled = readBoolSetting(config, "stalker_mag_enabled", true);
    f.analyticsEnabled = readBoolSetting(config, "analytics_enabled", true);
    f.m3uModeEnabled = readBoolSetting(config, "m3u_mode_enabled", true);
    f.qrScanEnabled = readBoolSetting(config, "qr_scan_enabled", true);
    f.tvQrLoginEnabled = readBoolSetting(config, "tv_qr_login_enabled", true);
    f.googleSignInEnabled = readBoolSetting(config, "google_sign_in_enabled", true);
    f.signupEnabled = readBoolSetting(config, "signup_enabled", true);
    f.supportEnabled = readBoolSetting(config, "support_enabled", true);
    f.deviceLimitEnabled = readBoolSetting(config, "device_limit_enabled", true);
    return f;
}

QString enabledFeatureList(const FeatureFlags &f) {
    QStringList names;
    if (f.deviceLimitEnabled) names << QStringLiteral("device_limit");
    if (f.m3uModeEnabled) names << QStringLiteral("m3u_mode");
    if (f.stalkerMagEnabled) names << QStringLiteral("stalker_mag");
    if (f.tvQrLoginEnabled) names << QStringLiteral("tv_qr_login");
    return names.isEmpty() ? QStringLiteral("none") : names.join(QLatin1Char(','));
}

bool readBoolSetting(const Json &config, const char *key, bool fallback) { return jsonBool(config, key, fallback); }

QString readTextSetting(const Json &config, const char *key, const QString &fallback) {
    const auto text = jsonOptString(config, key);
    // An empty text counts as missing, so a setting cannot blank out a fallback that is not empty.
    return text && !text->isEmpty() ? *text : fallback;
}

int64_t readIntSetting(const Json &config, const char *key, int64_t fallback) {
    if (!config.is_object()) return fallback;
    auto it = config.find(key);
    // The kind is tested before jsonLenientInt, which would also accept text: 2.9 gives 2, but
    // "30" in quotes gives the fallback.
    if (it == config.end() || !it->is_number()) return fallback;
    return jsonLenientInt(*it).value_or(fallback);
}

}  // namespace brevlin
