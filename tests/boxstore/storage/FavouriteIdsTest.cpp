/*
 * Checks how a loaded favourites state, made of stored entries plus a set of type-prefixed keys,
 * becomes the list of stream ids for one stream type.
 */
#include "app/records/FavoritesState.h"

#include <gtest/gtest.h>

namespace brevlin {
namespace {

FavoriteEntry favourite(const char *id, StreamType type, int64_t createdSeconds) {
    return FavoriteEntry{.id = QString("f") + id, .userId = {}, .accountId = "a", .streamId = id, .streamType = type,
                         .createdAt = DateTime::fromMicros(createdSeconds * DateTime::kMicrosPerSecond)};
}

TEST(FavouriteIds, PendingAddsFirstThenItemsNewestFirst) {
    const FavoritesLoaded loaded{{favourite("1", StreamType::movie, 10), favourite("2", StreamType::movie, 20),
                                  favourite("9", StreamType::live, 30), favourite("4", StreamType::movie, 40)},
                                 {"movie:1", "live:9", "movie:2", "movie:3"}};
    // The keys decide what is listed: movie:3 has no entry yet and leads, then 2 (20 s) comes
    // before 1 (10 s). Entry 4 has no key, so it is left out.
    EXPECT_EQ(loaded.orderedIdsOf(StreamType::movie), (QStringList{"3", "2", "1"})) << "4's removal is on its way";
    EXPECT_EQ(keysWithPrefix(FavoritesState{loaded}, StreamType::movie), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(keysWithPrefix(FavoritesState{loaded}, StreamType::live), QStringList{"9"});
    // States other than loaded carry no ids, so they give an empty list.
    for (const FavoritesState &other : {FavoritesState{FavoritesInitial{}}, FavoritesState{FavoritesLoading{}},
                                        FavoritesState{FavoritesError{"x"}}})
        EXPECT_TRUE(keysWithPrefix(other, StreamType::movie).isEmpty());
}

}  // namespace
}  // namespace brevlin
