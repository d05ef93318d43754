#pragma once
// The build flavour, set once by the entry before anything reads it. Reading it earlier throws a
// std::logic_error with the text "FlavorConfig has not been initialized. Call
// FlavorConfig.initialize() first.".

#include "app/core/EnumNames.h"

#include <QString>

namespace brevlin {

// The build flavours; screens compare the index (one above tv chooses the wide layout).
enum class Platform { mobile, tv, desktop };
BREVLIN_ENUM_NAMES(Platform, "Platform", "mobile", "tv", "desktop");

class FlavorConfig {
public:
    static void initialize();  // flavour desktop, "Brevlin Desktop"
    static const FlavorConfig &instance();
    static bool isTvFlavor();         // throws before initialize
    static bool isTvFlavorOrFalse();  // false before initialize
    static bool showTvVariant() { return isTvFlavor(); }
    static void TEST_reset();
    static void TEST_initialize(Platform flavor);  // the compact and TV variants under test

    Platform flavor() const { return m_flavor; }
    const QString &appName() const { return m_appName; }
    QString toString() const;  // "FlavorConfig(DESKTOP: Brevlin Desktop)"
    bool operator==(const FlavorConfig &) const = default;

private:
    FlavorConfig(Platform flavor, QString appName) : m_flavor(flavor), m_appName(std::move(appName)) {}
    Platform m_flavor;
    QString m_appName;
};

}  // namespace brevlin
