/*
 * Pins the text form of one GuestDataChoice value, leading underscore included.
 */
#include "app/identity/IdentityEnums.h"

#include <gtest/gtest.h>

using namespace brevlin;

TEST(IdentityEnums, TheGuestDataChoiceKeepsItsUnderscoredName) {
    EXPECT_EQ(textForm(GuestDataChoice::keep), "_GuestDataChoice.keep");
}
