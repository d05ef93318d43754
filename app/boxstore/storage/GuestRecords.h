#pragma once
// The record objects of the guest envelope (snake_case keys, in the order written) and their
// readers into the collection records. A reader throws GuestRecordError when a required key is
// missing or of the wrong kind, or a time does not parse; only the operations that build that
// record fail with it. Records read here carry an empty user id.
//
// Times are written with DateTime::toIso (milliseconds, microseconds only when not zero, "Z" for
// UTC, no zone for local) and read back by the full ISO-8601 parser in the zone they carry.

#include "app/core/Json.h"
#include "app/records/CollectionRecords.h"

#include <stdexcept>

namespace brevlin {

class GuestRecordError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace guest {

// "id", "account_id", "content_type", "category_id", "is_visible"
Json toJson(const CategoryVisibilityEntry &entry);
CategoryVisibilityEntry categoryVisibilityFrom(const Json &object);

// "id", "account_id", "stream_id", "stream_type", "series_id", "duration", "total_duration",
// "created_at", "updated_at"
Json toJson(const ContinueWatchingEntry &entry);
ContinueWatchingEntry continueWatchingFrom(const Json &object);

// "id", "account_id", "stream_id", "stream_type", "created_at"
template <typename Tag>
Json toJson(const StreamCollectionEntry<Tag> &entry);
template <typename Tag>
StreamCollectionEntry<Tag> streamEntryFrom(const Json &object);

// Matching rules of the guest operations; exact text equality throughout.
bool matchesAccount(const Json &object, const QString &accountId);
bool matchesStream(const Json &object, const QString &accountId, const QString &streamId,
                   std::optional<StreamType> streamType);
bool matchesCategory(const Json &object, const QString &accountId, StreamType contentType, const QString &categoryId);

}  // namespace guest
}  // namespace brevlin
