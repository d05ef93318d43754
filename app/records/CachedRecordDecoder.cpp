#include "app/records/CachedRecordDecoder.h"

#include "app/core/Utf8.h"
#include "app/records/CachedRecords.h"
#include "app/records/CompactEntryReader.h"

#include <simdjson.h>

#include <cmath>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <cstring>
#include <string>

namespace brevlin {

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

constexpr int64_t kMaxDecodedMillis = 8'640'000'000'000'000LL;

// A decoder serves one thread, and the texts of its records are those of whole lists.
TextArena &threadArena() {
    thread_local TextArena arena;
    return arena;
}

// The entry being decoded where it lies in a shared block. A text that the entry holds
// unescaped has the same bytes between its quotes as after decoding: the quoted text with those
// bytes, looked for from where the last one was found on (texts are read in document order, a
// few keys and values apart), is sliced instead of copied. Any bytes equal to the text would do,
// and they need no UTF-8 check: the parser checked the whole entry. An escaped text is not found
// and is copied.
struct InPlace {
    // Far enough to pass a long escaped text (a plot) between the last text found and the next.
    static constexpr ptrdiff_t kBytesLookedAt = 4096;
    SharedBlock *block;
    const char *cursor;
    const char *end;
    TextSlicer &slicer;

    std::optional<Text> slice(std::string_view s) {
        if (s.size() <= 15) return std::nullopt;  // inline anyway
        const char *open = find(s);
        if (!open) return std::nullopt;
        cursor = open + s.size() + 1;
        return slicer.slice(block, QByteArrayView(open, qsizetype(s.size())));
    }

private:
    bool quotedAt(const char *open, std::string_view s) const {
        return size_t(end - open) > s.size() && open[s.size()] == '"' && std::memcmp(open, s.data(), s.size()) == 0;
    }

    // Where `s` follows a quote and is followed by one, from the cursor on; null when not near.
    // Sixteen places are tried at once for a quote followed by the text's first byte, which few
    // places are: the quotes of the keys and short values between two texts cost no test each.
    // Loads reach up to 16 bytes past the end, within the bytes readable after an entry's text
    // (EntryArena::kReadPastBytes).
    const char *find(std::string_view s) const {
        const char *limit = end - cursor > kBytesLookedAt ? cursor + kBytesLookedAt : end;
#ifdef __SSE2__
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i first = _mm_set1_epi8(s[0]);
        for (const char *p = cursor; p < limit; p += 16) {
            const __m128i quotes = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), quote);
            const __m128i firsts = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 1)), first);
            for (unsigned hits = unsigned(_mm_movemask_epi8(_mm_and_si128(quotes, firsts))); hits; hits &= hits - 1) {
                const char *open = p + __builtin_ctz(hits) + 1;
                if (open - 1 >= limit) return nullptr;
                if (quotedAt(open, s)) return open;
            }
        }
#else
        for (const char *p = cursor; p < limit;) {
            const void *quote = std::memchr(p, '"', size_t(limit - p));
            if (!quote) break;
            p = static_cast<const char *>(quote) + 1;
            if (quotedAt(p, s)) return p;
        }
#endif
        return nullptr;
    }
};
thread_local InPlace *t_inPlace = nullptr;

// The fields of one object, read as the program writes them. `unsure` is set at the first value
// of another shape; the caller then hands the whole entry to the lenient reader, so nothing here
// has to reproduce that reader's coercions, only its results for the plain shape.
struct Fields {
    bool &unsure;
    uint64_t seen = 0;

    // Marks field number `bit` as read; a key met twice makes the entry one for the lenient
    // reader, which keeps the last value of a repeated key.
    bool first(int bit) {
        const uint64_t mask = uint64_t(1) << bit;
        if (seen & mask) return !(unsure = true);
        seen |= mask;
        return true;
    }

    // A JSON null reads as an absent value everywhere, as in the lenient reader.
    static bool isNull(element v) { return v.type() == element_type::NULL_VALUE; }

    std::optional<Text> string(element v) {
        if (v.type() != element_type::STRING) {
            unsure = true;
            return std::nullopt;
        }
        const std::string_view s = v.get_string().value_unsafe();
        if (t_inPlace)
            if (auto shared = t_inPlace->slice(s)) return shared;
        // simdjson checks its input, but a text must be valid UTF-8 after unescaping too (a lone
        // surrogate escape): the lenient reader refuses such a document.
        if (!isValidUtf8(s.data(), int64_t(s.size()))) {
            unsure = true;
            return std::nullopt;
        }
        return threadArena().copyOf(QByteArrayView(s.data(), qsizetype(s.size())));
    }
    void text(element v, Text &out, const Text &fallback = {}) {
        if (isNull(v)) out = fallback;
        else if (auto t = string(v)) out = std::move(*t);
    }
    void optText(element v, OptionalText &out) {
        if (isNull(v)) out.reset();
        else if (auto t = string(v)) out = std::move(*t);
    }
    std::optional<qint64> integer(element v) {
        if (isNull(v)) return std::nullopt;
        if (v.type() != element_type::INT64) {
            unsure = true;
            return std::nullopt;
        }
        return v.get_int64().value_unsafe();
    }
    double real(element v) {
        switch (v.type()) {
        case element_type::NULL_VALUE: return 0;
        case element_type::INT64: return double(v.get_int64().value_unsafe());
        case element_type::DOUBLE: {
            const double d = v.get_double().value_unsafe();
            // "-0" is an integer zero to the lenient reader; only a written "-0.0" keeps its sign.
            if (d == 0 && std::signbit(d)) unsure = true;
            return std::isfinite(d) ? d : 0;
        }
        default: unsure = true; return 0;
        }
    }
    // A time in range; an out-of-range one makes the entry unreadable, which the lenient reader
    // reports.
    std::optional<DateTime> time(element v) {
        const std::optional<qint64> ms = integer(v);
        if (!ms) return std::nullopt;
        std::optional<DateTime> t;
        if (*ms <= kMaxDecodedMillis && *ms >= -kMaxDecodedMillis) t = DateTime::fromMicrosChecked(*ms * 1000, false);
        if (!t) unsure = true;
        return t;
    }
    std::optional<simdjson::dom::object> object(element v) {
        if (v.type() != element_type::OBJECT) {
            unsure = true;
            return std::nullopt;
        }
        return v.get_object().value_unsafe();
    }
    std::optional<simdjson::dom::array> array(element v) {
        if (v.type() != element_type::ARRAY) {
            unsure = true;
            return std::nullopt;
        }
        return v.get_array().value_unsafe();
    }
};

const DateTime kDecodedEpoch = DateTime::fromMicros(0, false);
const Text kNoCategory("0");

void readCategory(simdjson::dom::object o, MediaCategory &c, bool &unsure) {
    Fields f{unsure};
    for (auto [key, v] : o) {
        if (key == "id") {
            if (f.first(0)) f.text(v, c.id);
        } else if (key == "name") {
            if (f.first(1)) f.text(v, c.name);
        }
        if (unsure) break;
    }
}

TvProgrammeInfo readProgramme(simdjson::dom::object o, bool &unsure) {
    Fields f{unsure};
    TvProgrammeInfo p;
    for (auto [key, v] : o) {
        if (key == "title") {
            if (f.first(0)) f.optText(v, p.title);
        } else if (key == "description") {
            if (f.first(1)) f.optText(v, p.description);
        } else if (key == "category") {
            if (f.first(2)) f.optText(v, p.category);
        } else if (key == "genre") {
            if (f.first(3)) f.optText(v, p.genre);
        } else if (key == "startTime") {
            if (f.first(4)) p.startTime = f.time(v);
        } else if (key == "stopTime") {
            if (f.first(5)) p.stopTime = f.time(v);
        } else if (key == "language") {
            if (f.first(6)) f.optText(v, p.language);
        } else if (key == "rating") {
            if (f.first(7)) f.optText(v, p.rating);
        }
        if (unsure) break;
    }
    return p;
}

OptionalBox<TvProgrammeInfo> readOptionalProgramme(Fields &f, element v) {
    if (Fields::isNull(v)) return std::nullopt;
    auto o = f.object(v);
    if (!o) return std::nullopt;
    return readProgramme(*o, f.unsure);
}

void readLiveStream(simdjson::dom::object o, LiveStream &s, bool &unsure) {
    Fields f{unsure};
    for (auto [key, v] : o) {
        if (key == "name") {
            if (f.first(0)) f.text(v, s.name);
        } else if (key == "url") {
            if (f.first(1)) f.text(v, s.url);
        } else if (key == "iconUrl") {
            if (f.first(2)) f.optText(v, s.iconUrl);
        } else if (key == "categoryId") {
            if (f.first(3)) f.text(v, s.categoryId, kNoCategory);
        } else if (key == "streamId") {
            if (f.first(4)) f.optText(v, s.streamId);
        } else if (key == "tvArchive") {
            if (f.first(5)) s.tvArchive = f.integer(v);
        } else if (key == "tvArchiveDuration") {
            if (f.first(6)) s.tvArchiveDuration = f.integer(v);
        } else if (key == "displayName") {
            if (f.first(7)) f.optText(v, s.displayName);
        } else if (key == "channelId") {
            if (f.first(8)) f.optText(v, s.channelId);
        } else if (key == "currentProgramme") {
            if (f.first(9)) s.currentProgramme = readOptionalProgramme(f, v);
        } else if (key == "nextProgramme") {
            if (f.first(10)) s.nextProgramme = readOptionalProgramme(f, v);
        } else if (key == "todayProgrammes") {
            if (!f.first(11) || Fields::isNull(v)) continue;
            auto items = f.array(v);
            if (!items) break;
            QList<TvProgrammeInfo> list;
            for (element item : *items) {
                auto p = f.object(item);
                if (!p) break;
                list.append(readProgramme(*p, unsure));
                if (unsure) break;
            }
            s.todayProgrammes = std::move(list);
        } else if (key == "description") {
            if (!f.first(12) || Fields::isNull(v)) continue;
            if (auto t = f.string(v)) s.description = std::move(*t);
        } else if (key == "language") {
            if (!f.first(13) || Fields::isNull(v)) continue;
            if (auto t = f.string(v)) s.language = std::move(*t);
        } else if (key == "httpHeaders") {
            if (!f.first(14) || Fields::isNull(v)) continue;
            auto headers = f.object(v);
            if (!headers) break;
            QMap<QString, QString> map;
            for (auto [name, value] : *headers) {
                const auto text = f.string(value);
                if (!text) break;
                map.insert(QString::fromUtf8(name.data(), qsizetype(name.size())), text->toString());
            }
            // The cache file can be changed outside the program: its headers pass the cleaning again.
            if (auto clean = cleanChannelHeaders(map)) s.httpHeaders = std::move(*clean);
        } else if (key == "categoryIds") {
            if (!f.first(15) || Fields::isNull(v)) continue;
            auto ids = f.array(v);
            if (!ids) break;
            for (element id : *ids) {
                if (Fields::isNull(id)) continue;
                auto t = f.string(id);
                if (!t) break;
                s.categoryIds.append(std::move(*t));
            }
        }
        if (unsure) break;
    }
}

void readMovie(simdjson::dom::object o, Movie &m, bool &unsure) {
    Fields f{unsure};
    m.added = kDecodedEpoch;  // a missing time reads as the epoch, a local time
    for (auto [key, v] : o) {
        if (key == "streamId") {
            if (f.first(0)) f.text(v, m.streamId);
        } else if (key == "name") {
            if (f.first(1)) f.text(v, m.name);
        } else if (key == "added") {
            if (f.first(2)) m.added = f.time(v).value_or(kDecodedEpoch);
        } else if (key == "categoryId") {
            if (f.first(3)) f.text(v, m.categoryId, kNoCategory);
        } else if (key == "rating") {
            if (f.first(4)) m.rating = f.real(v);
        } else if (key == "description") {
            if (f.first(5)) f.text(v, m.description);
        } else if (key == "icon") {
            if (f.first(6)) f.text(v, m.icon);
        } else if (key == "cover") {
            if (f.first(7)) f.text(v, m.cover);
        } else if (key == "releaseDate") {
            if (f.first(8)) f.text(v, m.releaseDate);
        } else if (key == "youtubeTrailer") {
            if (f.first(9)) f.text(v, m.youtubeTrailer);
        } else if (key == "director") {
            if (f.first(10)) f.text(v, m.director);
        } else if (key == "actors") {
            if (f.first(11)) f.text(v, m.actors);
        } else if (key == "cast") {
            if (f.first(12)) f.text(v, m.cast);
        } else if (key == "genre") {
            if (f.first(13)) f.text(v, m.genre);
        } else if (key == "coverBig") {
            if (f.first(14)) f.text(v, m.coverBig);
        } else if (key == "containerExtension") {
            if (f.first(15)) f.optText(v, m.containerExtension);
        } else if (key == "backdropPath") {
            if (f.first(16)) f.optText(v, m.backdropPath);
        } else if (key == "tmdbId") {
            if (f.first(17)) m.tmdbId = f.integer(v);
        }
        if (unsure) break;
    }
}

Episode readEpisode(simdjson::dom::object o, qint64 seasonKey, bool &unsure) {
    Fields f{unsure};
    Episode e;
    e.seasonNumber = seasonKey;
    for (auto [key, v] : o) {
        if (key == "id") {
            if (f.first(0)) f.text(v, e.id);
        } else if (key == "title") {
            if (f.first(1)) f.text(v, e.title);
        } else if (key == "description") {
            if (f.first(2)) f.text(v, e.description);
        } else if (key == "thumbnailUrl") {
            if (f.first(3)) f.text(v, e.thumbnailUrl);
        } else if (key == "videoUrl") {
            if (f.first(4)) f.text(v, e.videoUrl);
        } else if (key == "seasonNumber") {
            if (f.first(5)) e.seasonNumber = f.integer(v).value_or(seasonKey);
        } else if (key == "episodeNumber") {
            if (f.first(6)) e.episodeNumber = f.integer(v).value_or(0);
        } else if (key == "containerExtension") {
            if (f.first(7)) f.text(v, e.containerExtension);
        } else if (key == "durationSecs") {
            if (f.first(8)) e.durationSecs = f.integer(v);
        }
        if (unsure) break;
    }
    return e;
}

void readSeries(simdjson::dom::object o, Series &s, bool &unsure) {
    Fields f{unsure};
    s.added = kDecodedEpoch;
    for (auto [key, v] : o) {
        if (key == "seriesId") {
            if (f.first(0)) f.text(v, s.seriesId);
        } else if (key == "name") {
            if (f.first(1)) f.text(v, s.name);
        } else if (key == "added") {
            if (f.first(2)) s.added = f.time(v).value_or(kDecodedEpoch);
        } else if (key == "categoryId") {
            if (f.first(3)) f.text(v, s.categoryId, kNoCategory);
        } else if (key == "description") {
            if (f.first(4)) f.text(v, s.description);
        } else if (key == "icon") {
            if (f.first(5)) f.text(v, s.icon);
        } else if (key == "releaseDate") {
            if (f.first(6)) f.text(v, s.releaseDate);
        } else if (key == "youtubeTrailer") {
            if (f.first(7)) f.text(v, s.youtubeTrailer);
        } else if (key == "director") {
            if (f.first(8)) f.text(v, s.director);
        } else if (key == "cast") {
            if (f.first(9)) f.text(v, s.cast);
        } else if (key == "genre") {
            if (f.first(10)) f.text(v, s.genre);
        } else if (key == "cover") {
            if (f.first(11)) f.text(v, s.cover);
        } else if (key == "rating") {
            if (f.first(12)) s.rating = f.real(v);
        } else if (key == "backdropPath") {
            if (f.first(13)) f.optText(v, s.backdropPath);
        } else if (key == "seasonEpisodes") {
            if (!f.first(14) || Fields::isNull(v)) continue;
            auto seasons = f.object(v);
            if (!seasons) break;
            Fields seasonKeys{unsure};
            for (auto [number, episodes] : *seasons) {
                // Season keys are rare (details only) and read as the lenient reader reads them.
                bool ok = false;
                const qint64 season =
                    QString::fromUtf8(number.data(), qsizetype(number.size())).trimmed().toLongLong(&ok);
                if (!ok || s.seasonEpisodes.count(season)) {
                    unsure = true;  // skipped or repeated keys: the lenient reader decides
                    break;
                }
                auto items = seasonKeys.array(episodes);
                if (!items) break;
                QList<Episode> list;
                for (element item : *items) {
                    auto e = seasonKeys.object(item);
                    if (!e) break;
                    list.append(readEpisode(*e, season, unsure));
                    if (unsure) break;
                }
                if (unsure) break;
                s.seasonEpisodes[season] = std::move(list);
            }
        }
        if (unsure) break;
    }
}

// The entry's own fields: the item's object, read into `item`, and a "cachedAt" that must be in
// range. "accountId" (and a category's "type") do not make an entry unreadable and are not part
// of the item. False, with `unsure` set, when the lenient reader has to decide.
template <typename Item, typename Read>
bool decodeEntry(element root, std::string_view itemKey, Read read, Item &item, bool &unsure) {
    Fields f{unsure};
    auto entry = f.object(root);
    if (!entry) return false;
    bool found = false;
    for (auto [key, v] : *entry) {
        if (key == itemKey) {
            if (!f.first(0)) break;
            auto o = f.object(v);
            if (!o) break;
            read(*o, item, unsure);
            found = true;
        } else if (key == "cachedAt") {
            if (!f.first(1)) break;
            f.time(v);
        }
        if (unsure) break;
    }
    if (!found) unsure = true;  // no item: unreadable, as the lenient reader will say
    return !unsure;
}

}  // namespace

struct CachedRecordDecoder::Parser {
    simdjson::dom::parser parser;
    std::string padded;  // the text with the padding simdjson reads past its end
    TextSlicer slicer;
};

CachedRecordDecoder::CachedRecordDecoder() : m_parser(std::make_unique<Parser>()) {}
CachedRecordDecoder::~CachedRecordDecoder() = default;

void CachedRecordDecoder::finishSlicing() { m_parser->slicer.finish(); }

template <typename Item, typename Read>
bool CachedRecordDecoder::fast(std::string_view text, SharedBlock *block, std::string_view itemKey, Read read, Item &out) {
    // Parsed from a padded copy even in a block: simdjson reads further past the text than a
    // box's frame reaches, into the next frame, which a box being opened may still be deciphering.
    std::string &buffer = m_parser->padded;
    if (buffer.size() < text.size() + simdjson::SIMDJSON_PADDING) buffer.resize(text.size() + simdjson::SIMDJSON_PADDING);
    if (!text.empty()) std::memcpy(buffer.data(), text.data(), text.size());
    element root;
    if (m_parser->parser.parse(buffer.data(), text.size(), false).get(root) != simdjson::SUCCESS) return false;
    InPlace inPlace{block, text.data(), text.data() + text.size(), m_parser->slicer};
    t_inPlace = block ? &inPlace : nullptr;
    struct Reset {
        ~Reset() { t_inPlace = nullptr; }
    } reset;
    bool unsure = false;
    return decodeEntry(root, itemKey, read, out, unsure);
}

namespace {
// The reader of an entry's item as the lenient reader gives it.
template <typename Entry, typename Item>
auto leniently(std::optional<Entry> (*fromJson)(const Json &, const DateTime &), Item Entry::*item) {
    return [fromJson, item](std::string_view text) {
        auto json = parseJson(QByteArrayView(text.data(), qsizetype(text.size())));
        auto entry = json ? fromJson(*json, DateTime::now()) : std::nullopt;
        return entry ? std::optional<Item>(std::move((*entry).*item)) : std::nullopt;
    };
}

}  // namespace

// An entry a road gives up on may have filled part of the item; the next road starts afresh.
template <typename Item, typename Compact, typename Read, typename Lenient>
bool CachedRecordDecoder::decode(std::string_view text, SharedBlock *block, std::string_view itemKey, Compact compact,
                                 Read read, Lenient lenient, Item &out) {
    compact::TextMaking texts{block, m_parser->slicer, threadArena()};
    if (compact(text, texts, out)) return true;
    out = Item{};
    if (fast(text, block, itemKey, read, out)) return true;
    std::optional<Item> item = lenient(text);
    out = item ? std::move(*item) : Item{};
    return item.has_value();
}

bool CachedRecordDecoder::movieInto(std::string_view text, SharedBlock *block, Movie &out) {
    return decode(text, block, "movie", compact::readMovie, readMovie, leniently(cachedMovieFromJson, &CachedMovie::movie), out);
}
bool CachedRecordDecoder::seriesInto(std::string_view text, SharedBlock *block, Series &out) {
    return decode(text, block, "series", compact::readSeries, readSeries, leniently(cachedSeriesFromJson, &CachedSeries::series), out);
}
bool CachedRecordDecoder::liveStreamInto(std::string_view text, SharedBlock *block, LiveStream &out) {
    return decode(text, block, "liveStream", compact::readLiveStream, readLiveStream, leniently(cachedLiveStreamFromJson, &CachedLiveStream::liveStream), out);
}
bool CachedRecordDecoder::categoryInto(std::string_view text, SharedBlock *block, MediaCategory &out) {
    return decode(text, block, "category", compact::readCategory, readCategory, leniently(cachedCategoryFromJson, &CachedMediaCategory::category), out);
}

namespace {
template <typename Item>
std::optional<Item> readOne(CachedRecordDecoder &decoder, bool (CachedRecordDecoder::*into)(std::string_view, SharedBlock *, Item &),
                            std::string_view text, SharedBlock *block) {
    Item item;
    if (!(decoder.*into)(text, block, item)) return std::nullopt;
    return item;
}
}  // namespace

std::optional<Movie> CachedRecordDecoder::movie(std::string_view text, SharedBlock *block) {
    return readOne(*this, &CachedRecordDecoder::movieInto, text, block);
}
std::optional<Series> CachedRecordDecoder::series(std::string_view text, SharedBlock *block) {
    return readOne(*this, &CachedRecordDecoder::seriesInto, text, block);
}
std::optional<LiveStream> CachedRecordDecoder::liveStream(std::string_view text, SharedBlock *block) {
    return readOne(*this, &CachedRecordDecoder::liveStreamInto, text, block);
}
std::optional<MediaCategory> CachedRecordDecoder::category(std::string_view text, SharedBlock *block) {
    return readOne(*this, &CachedRecordDecoder::categoryInto, text, block);
}

}  // namespace brevlin
