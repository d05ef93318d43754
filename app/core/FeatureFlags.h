#pragma once
// The ten remote feature flags, process-wide, each true until a configuration says otherwise.
// applyFeatureFlags sets them from the remote settings at start-up and whenever a new
// configuration arrives; features read them when they build a screen or decide.

#include "app/core/Json.h"

#include <QString>

namespace brevlin {

struct FeatureFlags {
    bool remotePlayEnabled = true;
    bool stalkerMagEnabled = true;
    bool analyticsEnabled = true;
    bool m3uModeEnabled = true;
    bool qrScanEnabled = true;
    bool tvQrLoginEnabled = true;
    bool googleSignInEnabled = true;
    bool signupEnabled = true;
    bool supportEnabled = true;
    bool deviceLimitEnabled = true;
    bool operator==(const FeatureFlags &) const = default;
};

FeatureFlags &featureFlags();
void applyFeatureFlags(const Json &config);

// "device_limit", "m3u_mode", "stalker_mag" and "tv_qr_login", in this order, for the flags that
// are on, joined by ","; "none" when none is on.
QString enabledFeatureList();

// Readers of the remote settings: the value when it has the kind, otherwise the fallback.
bool readBoolSetting(const Json &config, const char *key, bool fallback);
QString readTextSetting(const Json &config, const char *key, const QString &fallback);
int64_t readIntSetting(const Json &config, const char *key, int64_t fallback);

}  // namespace brevlin
