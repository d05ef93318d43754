/*
 * Checks that a picture-in-picture name converts, an unknown one gives nullopt, and ten failure
 * codes exist.
 */
#include "app/player/PlayerEnums.h"

#include <gtest/gtest.h>

using namespace brevlin;

TEST(PlayerEnums, PictureInPictureActionsAndFailureCodes) {
    EXPECT_EQ(fromName<PictureInPictureAction>(u"pause"), PictureInPictureAction::pause);
    EXPECT_EQ(fromName<PictureInPictureAction>(u"play"), std::nullopt);
    EXPECT_EQ(enumCount<PlayerFailureCode>(), 10u);
}
