#pragma once
// The rows of the four cloud collection tables as the program reads them, and their parsers.
//
// A parser reads each column by name and requires its type: texts must be texts, "duration" an
// integer, "is_visible" a boolean, "series_id" a text or null, "total_duration" an integer or
// null; times are ISO-8601 texts. Anything else throws CollectionRowError, which fails the whole
// query. An integer column accepts a JSON number only when it is whole and fits in 64 bits (a
// fraction, an infinity or a value out of range is refused, never converted). A type name that
// is none of "movie", "series" and "live" reads as movie.

#include "app/core/Json.h"
#include "app/records/CollectionRecords.h"

#include <stdexcept>

namespace brevlin {

class CollectionRowError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Rows of "favorites" and "watch_later".
template <typename Tag>
struct StreamCollectionRow {
    QString id;
    QString userId;
    QString accountId;
    QString streamId;
    StreamType streamType = StreamType::movie;
    DateTime createdAt;

    static StreamCollectionRow parse(const Json &row);
    StreamCollectionEntry<Tag> toEntry() const { return {id, userId, accountId, streamId, streamType, createdAt}; }
    bool operator==(const StreamCollectionRow &) const = default;
};
using FavoriteRow = StreamCollectionRow<FavoriteTag>;
using WatchLaterRow = StreamCollectionRow<WatchLaterTag>;

struct ContinueWatchingRow {
    QString id;
    QString userId;
    QString accountId;
    QString streamId;
    StreamType streamType = StreamType::movie;
    std::optional<QString> seriesId;
    int64_t duration = 0;
    std::optional<int64_t> totalDuration;
    DateTime createdAt;
    DateTime updatedAt;

    static ContinueWatchingRow parse(const Json &row);
    ContinueWatchingEntry toEntry() const;
    bool operator==(const ContinueWatchingRow &) const = default;
};

struct CategoryVisibilityRow {
    QString id;
    QString userId;
    QString accountId;
    StreamType contentType = StreamType::movie;
    QString categoryId;
    bool isVisible = true;

    static CategoryVisibilityRow parse(const Json &row);
    CategoryVisibilityEntry toEntry() const { return {id, userId, accountId, contentType, categoryId, isVisible}; }
    bool operator==(const CategoryVisibilityRow &) const = default;
};

}  // namespace brevlin
