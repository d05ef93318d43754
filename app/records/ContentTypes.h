#pragma once
// The kinds of catalogue content. StreamType is the kind of an item on screens, in collections
// and in play requests, looked up by name; CategoryType partitions the catalogue cache. Values
// are in the order the program depends on.

#include "app/core/EnumNames.h"

namespace brevlin {

enum class StreamType { movie, series, live };
BREVLIN_ENUM_NAMES(StreamType, "StreamType", "movie", "series", "live");

enum class CategoryType { movie, series, live };
BREVLIN_ENUM_NAMES(CategoryType, "CategoryType", "movie", "series", "live");

}  // namespace brevlin
