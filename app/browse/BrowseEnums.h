#pragma once
// The closed sets of the browse screens: the search page's scope chips and result groups and the
// browse filter and sort order, each in the order the screens show them.

#include "app/core/EnumNames.h"

namespace brevlin {

enum class SearchScope { all, movies, series, channels };
BREVLIN_ENUM_NAMES(SearchScope, "SearchScope", "all", "movies", "series", "channels");

enum class ContentFilterType { continueWatching, all, favorites, watchLater, category };
BREVLIN_ENUM_NAMES(ContentFilterType, "ContentFilterType", "continueWatching", "all", "favorites", "watchLater", "category");

enum class ContentSortOrder { panel, nameAscending, nameDescending, rating, recentlyAdded };
BREVLIN_ENUM_NAMES(ContentSortOrder, "ContentSortOrder", "panel", "nameAscending", "nameDescending", "rating", "recentlyAdded");

enum class SearchMatch { prefix, wordStart, inside };
BREVLIN_ENUM_NAMES(SearchMatch, "SearchMatch", "prefix", "wordStart", "inside");

}  // namespace brevlin
