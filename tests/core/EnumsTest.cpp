/*
 * Checks the enum text, index and lookup helpers over the enums of the core and the frame, then
 * the rule that FlavorConfig throws until it is initialised. The configuration is shared by the
 * process, so the second test starts from a reset.
 */
#include "app/core/FlavorConfig.h"
#include "app/frame/Enums.h"

#include <gtest/gtest.h>

using namespace brevlin;

TEST(Enums, TextFormIndexAndLookup) {
    EXPECT_EQ(textForm(StreamType::movie), "StreamType.movie");
    // The text form has a leading underscore that the C++ type name lacks, so it can't be derived
    // from the type name alone.
    EXPECT_EQ(textForm(GuestDataChoice::keep), "_GuestDataChoice.keep");
    // The enumerator is capitalised because auto is a C++ keyword, yet its name stays lower case.
    EXPECT_EQ(toName(BackgroundParsingMode::Auto), "auto");
    EXPECT_EQ(enumIndex(InitialDestination::login), 1);
    EXPECT_EQ(enumIndex(InitialDestination::home), 3);
    EXPECT_EQ(enumIndex(Platform::desktop), 2);
    EXPECT_EQ(fromName<PictureInPictureAction>(u"pause"), PictureInPictureAction::pause);
    EXPECT_EQ(fromName<PictureInPictureAction>(u"play"), std::nullopt);
    EXPECT_EQ(fromNameOr<AccountSourceType>(u"nonsense", AccountSourceType::xtream), AccountSourceType::xtream);
    EXPECT_EQ(enumCount<PlayerFailureCode>(), 9u);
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
    EXPECT_FALSE(FlavorConfig::isTvFlavorOrFalse());
    FlavorConfig::initialize();
    EXPECT_EQ(FlavorConfig::instance().toString(), "FlavorConfig(DESKTOP: Brevlin Desktop)");
    EXPECT_FALSE(FlavorConfig::showTvVariant());
}
