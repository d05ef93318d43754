#pragma once
// The remote feature flags of a test that builds a feature without the configuration controller:
// a FeatureFlagReader over a settings map of the test's own, put into the process registry on
// first use (and again after a reset of the registry). Every flag is on again when it goes.

#include "app/core/FeatureFlags.h"
#include "app/core/ServiceLocator.h"

namespace brevlin::test {

class RemoteFlags {
public:
    explicit RemoteFlags(Json config = Json()) {
        ServiceLocator &r = locator();
        if (!r.isRegistered<FeatureFlagReader>()) r.registerInstance(std::make_shared<FeatureFlagReader>([] { return settings(); }));
        settings() = std::move(config);
    }
    ~RemoteFlags() { settings() = Json(); }
    RemoteFlags(const RemoteFlags &) = delete;
    RemoteFlags &operator=(const RemoteFlags &) = delete;

    void set(Json config) { settings() = std::move(config); }

private:
    static Json &settings() {
        static Json config;
        return config;
    }
};

}  // namespace brevlin::test
