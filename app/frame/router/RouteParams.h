#pragma once
// The argument records of the routes that need one. The item records they carry belong to the
// content library and the browse screens; until those exist the items travel as QVariant values,
// which compare by value like the records will.

#include "app/records/ContentRecords.h"
#include "app/records/ContentTypes.h"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <optional>

namespace brevlin {

struct ContentDetailParams {
    QVariant item;
    StreamType type = StreamType::movie;
    QVariantList items;  // the list the item was opened from
    std::optional<QString> categoryId;
    std::optional<QString> categoryName;
    bool operator==(const ContentDetailParams &) const = default;
};

struct SearchPageParams {
    int initialSection = 0;
    QVariant catalogue;
    bool operator==(const SearchPageParams &) const = default;
};

// The catalogue of the home screen's loaded state; the favourites page shows its items.
struct FavoritesPageParams {
    CatalogSnapshot catalog;
    bool operator==(const FavoritesPageParams &) const = default;
};

struct SupportThreadParams {
    QString ticketId;
    QString subject;  // titles the page until the ticket is loaded
    bool operator==(const SupportThreadParams &) const = default;
};

struct PlayerPageParams {
    StreamType contentType = StreamType::live;
    QVariantList items;
    int startIndex = 0;
    QString title;
    std::optional<QString> categoryName;
    std::optional<QString> seriesId;
    std::optional<int> externalMovieId;
    std::optional<QString> year;
    std::optional<QString> cast;
    bool operator==(const PlayerPageParams &) const = default;
};

}  // namespace brevlin
