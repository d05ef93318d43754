#pragma once
// The first road of the cache's entry decoder (CachedRecordDecoder.h): an entry in the compact
// JSON that the program writes itself, read in one pass over its bytes, without a JSON parser.
// It takes no whitespace, texts as strings with at most the short escapes (\" \\ \/ \b \f \n
// \r \t), integers and times as integers, reals as numbers, every key once, a channel's
// headers null and a series' seasons null or empty. Any other entry, and any entry it is not
// sure of, gives false, and the decoder's next road decides from scratch; so this road only
// ever has to give the item that the other roads give for the entries it takes.
//
// Texts of 16 bytes or more that the entry holds unescaped slice the entry's block when it has
// one; the others are copied (inline, or into the arena).

#include "app/records/ContentRecords.h"

#include <cstdint>
#include <string_view>

namespace brevlin::compact {

// A time of a cached entry outside plus or minus this many milliseconds makes it unreadable.
inline constexpr int64_t kMaxTimeMillis = 8'640'000'000'000'000LL;

struct TextMaking {
    // The block the entry lies in, or null: the texts are copied then. REQUIRES: an entry in a
    // block is valid UTF-8 (a box checks every text it opens) with 64 readable bytes after it,
    // and a reference of the block is held while the call runs.
    SharedBlock *block;
    TextSlicer &slicer;
    TextArena &arena;
};

// The item of a CachedMovie, CachedSeries, CachedLiveStream or CachedMediaCategory entry into
// `out`, a default item; false (with `out` partly filled) when the next road has to decide.
bool readMovie(std::string_view entry, TextMaking &texts, Movie &out);
bool readSeries(std::string_view entry, TextMaking &texts, Series &out);
bool readLiveStream(std::string_view entry, TextMaking &texts, LiveStream &out);
bool readCategory(std::string_view entry, TextMaking &texts, MediaCategory &out);

}  // namespace brevlin::compact
