#pragma once
// The wrapped item of a catalogue cache entry, read straight from its JSON text into the record,
// on the first of three roads that is sure of it. Given the shared block the text lies in (an
// opened box's entries), the record's texts slice the block where the entry holds them
// unescaped; otherwise texts are copied once into the record.
//
// Entries the program wrote itself take the first road, a single pass over the compact JSON it
// writes (CompactEntryReader.h). One that this road is unsure of (escapes it leaves, whitespace,
// header maps) is parsed with simdjson's DOM, still without an intermediate JSON tree, for the
// same plain shape: texts as JSON strings, integers and times as JSON integers, every key once.
// Any entry outside that shape (a number where a text belongs, a text where a number belongs, a
// repeated key, a time out of range, text that is not JSON) goes to the lenient reader of
// CachedRecords.h, so every road gives the same item, or none for an unreadable entry, for every
// text.
//
// A decoder keeps its parser's buffers between entries; one decoder per thread.

#include "app/records/ContentRecords.h"

#include <memory>
#include <optional>
#include <string_view>

namespace brevlin {

class CachedRecordDecoder {
public:
    CachedRecordDecoder();
    ~CachedRecordDecoder();
    CachedRecordDecoder(const CachedRecordDecoder &) = delete;
    CachedRecordDecoder &operator=(const CachedRecordDecoder &) = delete;

    // The item of a CachedMovie, CachedSeries, CachedLiveStream or CachedMediaCategory text;
    // none when the entry is unreadable. With a block: REQUIRES the text lies in it, is valid
    // UTF-8 (as every text of an opened box is) and has at least 64 readable bytes of the block
    // after it (EntryViews::block), and a reference of the block is held while the call runs.
    std::optional<Movie> movie(std::string_view text, SharedBlock *block = nullptr);
    std::optional<Series> series(std::string_view text, SharedBlock *block = nullptr);
    std::optional<LiveStream> liveStream(std::string_view text, SharedBlock *block = nullptr);
    std::optional<MediaCategory> category(std::string_view text, SharedBlock *block = nullptr);
    // The same, read straight into `out`, a default item (a slot of the list being read), which
    // saves moving every field of the item; false, with `out` a default item again, when the
    // entry is unreadable.
    bool movieInto(std::string_view text, SharedBlock *block, Movie &out);
    bool seriesInto(std::string_view text, SharedBlock *block, Series &out);
    bool liveStreamInto(std::string_view text, SharedBlock *block, LiveStream &out);
    bool categoryInto(std::string_view text, SharedBlock *block, MediaCategory &out);

    // Gives back the block references held for texts still to be sliced; call before the
    // blocks' other holders may let go, on the decoder's thread.
    void finishSlicing();

private:
    struct Parser;
    // The item read the fast way; false when the lenient reader has to decide.
    template <typename Item, typename Read>
    bool fast(std::string_view text, SharedBlock *block, std::string_view itemKey, Read read, Item &out);
    // The compact road (CompactEntryReader.h), else the fast road, else `lenient(text)`.
    template <typename Item, typename Compact, typename Read, typename Lenient>
    bool decode(std::string_view text, SharedBlock *block, std::string_view itemKey, Compact compact, Read read,
                Lenient lenient, Item &out);

    const std::unique_ptr<Parser> m_parser;
};

}  // namespace brevlin
