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

// A row holds exactly the columns of its entry record, in the same order, so the rows are read
// straight into the entries.
using FavoriteRow = FavoriteEntry;
using WatchLaterRow = WatchLaterEntry;
using ContinueWatchingRow = ContinueWatchingEntry;
using CategoryVisibilityRow = CategoryVisibilityEntry;

// Rows of "favorites" and "watch_later".
template <typename Tag>
StreamCollectionEntry<Tag> parseStreamRow(const Json &row);
ContinueWatchingEntry parseContinueWatchingRow(const Json &row);
CategoryVisibilityEntry parseCategoryVisibilityRow(const Json &row);

}  // namespace brevlin
