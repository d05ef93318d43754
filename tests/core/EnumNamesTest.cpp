/*
 * Checks the enum helpers, which turn a value into text or an index and look it up again by name,
 * and the start-up guard of FlavorConfig. The guard is process-wide state, so its test resets it
 * first and leaves it initialised.
 */
#include "app/core/AccountSourceType.h"
#include "app/core/FlavorConfig.h"

#include <gtest/gtest.h>

using namespace brevlin;

TEST(EnumNames, TextFormIndexAndLookup) {
    EXPECT_EQ(textForm(AccountSourceType::m3u), "AccountSourceType.m3u");
    EXPECT_EQ(enumIndex(Platform::desktop), 2);
    EXPECT_EQ(fromName<Platform>(u"tv"), Platform::tv);
    EXPECT_EQ(fromName<Platform>(u"TV"), std::nullopt) << "names match exactly";
    EXPECT_EQ(fromNameOr<AccountSourceType>(u"nonsense", AccountSourceType::xtream), AccountSourceType::xtream);
    // Comparing whole arrays pins the order of the values as well as their number.
    EXPECT_EQ(enumValues<AccountSourceType>(),
              (std::array{AccountSourceType::xtream, AccountSourceType::m3u, AccountSourceType::stalker}));
}

TEST(FlavorConfig, GuardedUntilInitialised) {
    FlavorConfig::TEST_reset();
    try {
        FlavorConfig::instance();
        FAIL();
    } catch (const std::logic_error &e) {
        EXPECT_STREQ(e.what(), "FlavorConfig has not been initialized. Call FlavorConfig.initialize() first.");
    }
    EXPECT_THROW(FlavorConfig::isTvFlavor(), std::logic_error);
    // The OrFalse form answers false before initialisation, where isTvFlavor throws.
    EXPECT_FALSE(FlavorConfig::isTvFlavorOrFalse());
    FlavorConfig::initialize();
    EXPECT_EQ(FlavorConfig::instance().toString(), "FlavorConfig(DESKTOP: Brevlin Desktop)");
    EXPECT_FALSE(FlavorConfig::showTvVariant());
}
