#include "app/core/FlavorConfig.h"

#include <optional>
#include <stdexcept>

namespace brevlin {

namespace {
std::optional<FlavorConfig> &slot() {
    static std::optional<FlavorConfig> s;
    return s;
}
}  // namespace

void FlavorConfig::initialize() { slot() = FlavorConfig(Platform::desktop, QStringLiteral("Brevlin Desktop")); }

const FlavorConfig &FlavorConfig::instance() {
    if (!slot()) throw std::logic_error("FlavorConfig has not been initialized. Call FlavorConfig.initialize() first.");
    return *slot();
}

bool FlavorConfig::isTvFlavor() { return instance().flavor() == Platform::tv; }

bool FlavorConfig::isTvFlavorOrFalse() { return slot() && slot()->flavor() == Platform::tv; }

void FlavorConfig::TEST_reset() { slot().reset(); }

QString FlavorConfig::toString() const {
    return QStringLiteral("FlavorConfig(") + toName(m_flavor).toUpper() + QStringLiteral(": ") + m_appName + ')';
}

}  // namespace brevlin
