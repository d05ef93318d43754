#pragma once
// The ten remote feature flags, each true until a configuration says otherwise. They have no
// store of their own: featureFlags() reads them from the remote configuration's current state
// (through the FeatureFlagReader in the ServiceLocator) each time it is asked, so a configuration
// that arrives while the program runs reaches every feature at its next decision. Features ask
// when they decide, never keep what they read.

#include "app/core/Json.h"

#include <QString>
#include <functional>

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

// The flags of a remote settings map; a flag that is missing or not a boolean is on.
FeatureFlags featureFlagsFrom(const Json &config);

// The flags over the remote settings map that the configuration holds now.
class FeatureFlagReader {
public:
    explicit FeatureFlagReader(std::function<Json()> currentConfig) : m_currentConfig(std::move(currentConfig)) {}
    FeatureFlags current() const { return m_currentConfig ? featureFlagsFrom(m_currentConfig()) : FeatureFlags{}; }

private:
    std::function<Json()> m_currentConfig;
};

// The flags as the registered FeatureFlagReader reads them now; every flag on without one.
FeatureFlags featureFlags();

// "device_limit", "m3u_mode", "stalker_mag" and "tv_qr_login", in this order, for the flags that
// are on, joined by ","; "none" when none is on.
QString enabledFeatureList(const FeatureFlags &flags);

// Readers of the remote settings: the value when it has the kind, otherwise the fallback.
bool readBoolSetting(const Json &config, const char *key, bool fallback);
QString readTextSetting(const Json &config, const char *key, const QString &fallback);
int64_t readIntSetting(const Json &config, const char *key, int64_t fallback);

}  // namespace brevlin
