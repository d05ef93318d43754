#pragma once
// The collection records that favourites, watch later, continue watching and category
// visibility keep, in the cloud tables or in the guest store. Plain values; guest records carry
// an empty user id.

#include "app/core/DateTime.h"
#include "app/records/ContentTypes.h"

#include <QString>
#include <optional>

namespace brevlin {

// Favourites and watch later share one shape; the tag keeps them distinct types.
template <typename Tag>
struct StreamCollectionEntry {
    QString id;
    QString userId;
    QString accountId;
    QString streamId;
    StreamType streamType = StreamType::movie;
    DateTime createdAt;
    bool operator==(const StreamCollectionEntry &) const = default;
};
struct FavoriteTag {};
struct WatchLaterTag {};
using FavoriteEntry = StreamCollectionEntry<FavoriteTag>;
using WatchLaterEntry = StreamCollectionEntry<WatchLaterTag>;

struct ContinueWatchingEntry {
    QString id;
    QString userId;
    QString accountId;
    QString streamId;
    StreamType streamType = StreamType::movie;
    std::optional<QString> seriesId;
    int64_t duration = 0;                      // seconds watched
    std::optional<int64_t> totalDuration;      // seconds
    DateTime createdAt;
    DateTime updatedAt;
    bool operator==(const ContinueWatchingEntry &) const = default;
};

// Where playback resumes from a saved position and the item's length (seconds): 0, the start,
// for a position too near either end or past it; the position itself without a known length.
int resumePositionFor(int positionSecs, std::optional<int> totalSecs);

struct CategoryVisibilityEntry {
    QString id;
    QString userId;
    QString accountId;
    StreamType contentType = StreamType::movie;
    QString categoryId;
    bool isVisible = true;
    bool operator==(const CategoryVisibilityEntry &) const = default;
};

// The key of an item in a collection, and of a category in the hidden set: the type's name, a
// colon and the id ("movie:123", "series:77", "live:5012").
inline QString collectionItemKey(StreamType type, const QString &id) { return toName(type) + QLatin1Char(':') + id; }

// The stream type whose text equals `text`; movie when none does.
inline StreamType streamTypeByName(QStringView text) { return fromNameOr<StreamType>(text, StreamType::movie); }

}  // namespace brevlin
