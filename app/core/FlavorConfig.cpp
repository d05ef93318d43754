/*
 * Keeps the one flavour of the process in an optional slot that initialize fills, instance reads
 * or throws on, and isTvFlavorOrFalse checks without throwing.
 */
#include "app/core/FlavorConfig.h"

#include <optional>
#include <stdexcept>

namespace brevlin {

namespace {
std::optional<FlavorConfig> &flavorSlot() {
    // Built on first use, so even code running during static initialisation finds a valid, empty
    // slot.
    static std::optional<FlavorConfig> s;
    return s;
}
}  // namespace

void FlavorConfig::initialize() { flavorSlot() = FlavorConfig(Platform::desktop, QStringLiteral("Brevlin Desktop")); }

const FlavorConfig &FlavorConfig::instance() {
    if (!flavorSlot()) throw std::logic_error("FlavorConfig has not been initialized. Call FlavorConfig.initialize() first.");
    return *flavorSlot();
}

bool FlavorConfig::isTvFlavor() { return instance().flavor() == Platform::tv; }

bool FlavorConfig::isTvFlavorOrFalse() { return flavorSlot() && flavorSlot()->flavor() == Platform::tv; }

// A reference from instance() must not be used after this, since the object behind it is
// destroyed.
void FlavorConfig::TEST_reset() { flavorSlot().reset(); }

void FlavorConfig::TEST_initialize(Platform flavor) { flavorSlot() = FlavorConfig(flavor, QStringLiteral("Brevlin")); }

QString FlavorConfig::toString() const {
    return QStringLiteral("FlavorConfig(") + toName(m_flavor).toUpper() + QStringLiteral(": ") + m_appName + ')';
}

}  // namespace brevlin
