/*
 * Converts guest list elements between JSON objects and typed collection records, and matches raw
 * elements against ids. The readers go through small required and optional helpers that report an
 * unusable key through one throwing function, so a record is either built whole or not at all. The
 * writers spell an absent optional value as null, which the optional helpers read back as none.
 * Matching builds no typed record, so an element with a malformed time can still be found by its
 * ids.
 */
#include "app/boxstore/storage/GuestRecords.h"

namespace brevlin::guest {

namespace {

// Being noreturn matters: the helpers dereference their optional right after calling this, which
// is sound only because control never comes back.
[[noreturn]] void missing(const char *key) {
    throw GuestRecordError(std::string("Guest record has no usable \"") + key + "\"");
}

QString requiredText(const Json &o, const char *key) {
    auto v = jsonOptString(o, key);
    if (!v) missing(key);
    return *v;
}

// Absent and null both mean none, but a value of another kind is an error: {"series_id": 7} throws
// instead of reading as none.
std::optional<QString> optionalText(const Json &o, const char *key) {
    auto it = o.find(key);
    if (it == o.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) missing(key);
    return fromStd(it->get<std::string>());
}

int64_t requiredInt(const Json &o, const char *key) {
    auto it = o.find(key);
    // An absent key is folded into the same empty value that an unusable number gives, because
    // end() must not be dereferenced.
    const auto value = it == o.end() ? std::nullopt : jsonExactInt(*it);
    if (!value) missing(key);
    return *value;
}

// Follows optionalText: only absence or null gives none, while a present value that jsonExactInt
// does not accept throws.
std::optional<int64_t> optionalInt(const Json &o, const char *key) {
    auto it = o.find(key);
    if (it == o.end() || it->is_null()) return std::nullopt;
    const auto value = jsonExactInt(*it);
    if (!value) missing(key);
    return *value;
}

// Fails in two places with the same message: when the key holds no text, and when that text is not
// a time parseIso accepts.
DateTime requiredTime(const Json &o, const char *key) {
    auto parsed = DateTime::parseIso(requiredText(o, key));
    if (!parsed) missing(key);
    return *parsed;
}

StreamType requiredStreamType(const Json &o, const char *key) { return streamTypeByName(requiredText(o, key)); }

// Keeps the key in the object with an explicit null instead of leaving it out.
Json textOrNull(const std::optional<QString> &v) { return v ? Json(toStd(*v)) : Json(nullptr); }

}  // namespace

// The user id is not written, so an entry that has one comes back from categoryVisibilityFrom
// without it.
Json toJson(const CategoryVisibilityEntry &e) {
    return Json{{"id", toStd(e.id)},
                {"account_id", toStd(e.accountId)},
                {"content_type", toStd(toName(e.contentType))},
                {"category_id", toStd(e.categoryId)},
                {"is_visible", e.isVisible}};
}

CategoryVisibilityEntry categoryVisibilityFrom(const Json &o) {
    // Checked ahead of the other keys so that the iterator is known to be valid when the last
    // initialiser reads it. An object lacking both "id" and "is_visible" is therefore reported for
    // "is_visible".
    auto it = o.find("is_visible");
    if (it == o.end() || !it->is_boolean()) missing("is_visible");
    return CategoryVisibilityEntry{.id = requiredText(o, "id"),
                                   .userId = {},
                                   .accountId = requiredText(o, "account_id"),
                                   .contentType = requiredStreamType(o, "content_type"),
                                   .categoryId = requiredText(o, "category_id"),
                                   .isVisible = it->get<bool>()};
}

Json toJson(const ContinueWatchingEntry &e) {
    // The test for "total_duration" is on the optional, not on its value, so a total of 0 stays
    // the number 0 and only none becomes null.
    return Json{{"id", toStd(e.id)},
                {"account_id", toStd(e.accountId)},
                {"stream_id", toStd(e.streamId)},
                {"stream_type", toStd(toName(e.streamType))},
                {"series_id", textOrNull(e.seriesId)},
                {"duration", e.duration},
                {"total_duration", e.totalDuration ? Json(*e.totalDuration) : Json(nullptr)},
                {"created_at", toStd(e.createdAt.toIso())},
                {"updated_at", toStd(e.updatedAt.toIso())}};
}

ContinueWatchingEntry continueWatchingFrom(const Json &o) {
    // Braced initialisers run in the order written, so the error names the first unusable key:
    // without "stream_id" and "created_at" it names "stream_id".
    return ContinueWatchingEntry{.id = requiredText(o, "id"),
                                 .userId = {},
                                 .accountId = requiredText(o, "account_id"),
                                 .streamId = requiredText(o, "stream_id"),
                                 .streamType = requiredStreamType(o, "stream_type"),
                                 .seriesId = optionalText(o, "series_id"),
                                 .duration = requiredInt(o, "duration"),
                                 .totalDuration = optionalInt(o, "total_duration"),
                                 .createdAt = requiredTime(o, "created_at"),
                                 .updatedAt = requiredTime(o, "updated_at")};
}

template <typename Tag>
Json toJson(const StreamCollectionEntry<Tag> &e) {
    // The tag does not reach the JSON. Favorites and watch-later entries have the same shape, and
    // only the list that holds them tells them apart.
    return Json{{"id", toStd(e.id)},
                {"account_id", toStd(e.accountId)},
                {"stream_id", toStd(e.streamId)},
                {"stream_type", toStd(toName(e.streamType))},
                {"created_at", toStd(e.createdAt.toIso())}};
}

template <typename Tag>
StreamCollectionEntry<Tag> streamEntryFrom(const Json &o) {
    return StreamCollectionEntry<Tag>{.id = requiredText(o, "id"),
                                      .userId = {},
                                      .accountId = requiredText(o, "account_id"),
                                      .streamId = requiredText(o, "stream_id"),
                                      .streamType = requiredStreamType(o, "stream_type"),
                                      .createdAt = requiredTime(o, "created_at")};
}

// The two templates are defined in this source file, so other files can link only against the
// instantiations listed here. A further tag needs its own pair of lines.
template Json toJson(const FavoriteEntry &);
template Json toJson(const WatchLaterEntry &);
template FavoriteEntry streamEntryFrom<FavoriteTag>(const Json &);
template WatchLaterEntry streamEntryFrom<WatchLaterTag>(const Json &);

// Compares an optional with a text: an absent "account_id" equals no text, not even an empty
// account id.
bool matchesAccount(const Json &o, const QString &accountId) { return jsonOptString(o, "account_id") == accountId; }

// Without a type the account and stream ids decide alone, so entries of different stream types
// that share both ids all match.
bool matchesStream(const Json &o, const QString &accountId, const QString &streamId, std::optional<StreamType> type) {
    return matchesAccount(o, accountId) && jsonOptString(o, "stream_id") == streamId &&
           (!type || jsonOptString(o, "stream_type") == toName(*type));
}

bool matchesCategory(const Json &o, const QString &accountId, StreamType contentType, const QString &categoryId) {
    return matchesAccount(o, accountId) && jsonOptString(o, "content_type") == toName(contentType) &&
           jsonOptString(o, "category_id") == categoryId;
}

}  // namespace brevlin::guest
