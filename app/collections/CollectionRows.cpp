/*
 * Turns one JSON row of a collection table into its entry record, or throws at the first column
 * that does not fit. The small readers all fetch through column(), which makes a missing column
 * look like null, and the three parsers list the readers in the order of the record's fields.
 */
#include "app/collections/CollectionRows.h"

namespace brevlin {

namespace {

// Marked noreturn so that callers can go on to use the value after the check without a return of
// their own.
[[noreturn]] void refuse(const char *column) {
    throw CollectionRowError(std::string("Collection row has no usable \"") + column + "\"");
}

// The reference points into the row or at the static null, so it is valid only as long as the row.
const Json &column(const Json &row, const char *name) {
    static const Json null;
    if (!row.is_object()) throw CollectionRowError("Collection row is not an object");
    const auto it = row.find(name);
    return it == row.end() ? null : *it;
}

QString text(const Json &row, const char *name) {
    const Json &v = column(row, name);
    if (!v.is_string()) refuse(name);
    return fromStd(v.get<std::string>());
}

// Only null or a missing column gives nullopt; a number still throws, and "" stays a present,
// empty text.
std::optional<QString> optionalText(const Json &row, const char *name) {
    const Json &v = column(row, name);
    if (v.is_null()) return std::nullopt;
    return text(row, name);
}

int64_t integer(const Json &row, const char *name) {
    const auto value = jsonExactInt(column(row, name));
    if (!value) refuse(name);
    return *value;
}

std::optional<int64_t> optionalInteger(const Json &row, const char *name) {
    if (column(row, name).is_null()) return std::nullopt;
    return integer(row, name);
}

// Refuses on two grounds: the column is no text, or the text does not parse.
DateTime time(const Json &row, const char *name) {
    const auto parsed = DateTime::parseIso(text(row, name));
    if (!parsed) refuse(name);
    return *parsed;
}

// Takes JSON true or false only; 1 or "true" is refused.
bool boolean(const Json &row, const char *name) {
    const Json &v = column(row, name);
    if (!v.is_boolean()) refuse(name);
    return v.get<bool>();
}

}  // namespace

template <typename Tag>
StreamCollectionEntry<Tag> parseStreamRow(const Json &row) {
    // The fields are filled by position, and the leading texts share one type, so swapping two
    // would still compile. Braces evaluate left to right, so the error names the first bad column.
    return {text(row, "id"), text(row, "user_id"), text(row, "account_id"), text(row, "stream_id"),
            streamTypeByName(text(row, "stream_type")), time(row, "created_at")};
}

template FavoriteEntry parseStreamRow<FavoriteTag>(const Json &);
template WatchLaterEntry parseStreamRow<WatchLaterTag>(const Json &);

ContinueWatchingEntry parseContinueWatchingRow(const Json &row) {
    return {text(row, "id"),
            text(row, "user_id"),
            text(row, "account_id"),
            text(row, "stream_id"),
            streamTypeByName(text(row, "stream_type")),
            optionalText(row, "series_id"),
            integer(row, "duration"),
            optionalInteger(row, "total_duration"),
            time(row, "created_at"),
            time(row, "updated_at")};
}

CategoryVisibilityEntry parseCategoryVisibilityRow(const Json &row) {
    // The content type comes before the category id here.
    return {text(row, "id"),          text(row, "user_id"),     text(row, "account_id"),
            streamTypeByName(text(row, "content_type")), text(row, "category_id"), boolean(row, "is_visible")};
}

}  // namespace brevlin
