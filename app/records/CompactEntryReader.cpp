#include "app/records/CompactEntryReader.h"

#include "app/core/Utf8.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace brevlin::compact {

namespace {

const DateTime kEpoch = DateTime::fromMicros(0, false);
const Text kNoCategory("0");

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The first quote, backslash or control character from p on, or end.
const char *nextSpecial(const char *p, const char *end) {
#ifdef __SSE2__
    const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'), control = _mm_set1_epi8(0x1f);
    for (; end - p >= 16; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
                                          _mm_cmpeq_epi8(_mm_max_epu8(bytes, control), control));
        if (const int mask = _mm_movemask_epi8(hits)) return p + __builtin_ctz(unsigned(mask));
    }
#endif
    for (; p < end; ++p)
        if (*p == '"' || *p == '\\' || uint8_t(*p) < 0x20) return p;
    return end;
}

// A walk over one entry. Every step returns false where the entry leaves the compact form.
class Cursor {
public:
    Cursor(std::string_view entry, TextMaking &texts) : m_p(entry.data()), m_end(entry.data() + entry.size()), m_texts(texts) {}

    bool atEnd() const { return m_p == m_end; }
    bool eat(char c) {
        if (m_p == m_end || *m_p != c) return false;
        ++m_p;
        return true;
    }
    // The bytes of `word` next, taken; false (nothing taken) otherwise.
    bool literal(std::string_view word) {
        if (size_t(m_end - m_p) < word.size() || std::memcmp(m_p, word.data(), word.size()) != 0) return false;
        m_p += word.size();
        return true;
    }
    bool null() { return literal("null"); }

    // The members of an object, each handed to member() with the cursor at its key, which
    // member() reads.
    template <typename Member>
    bool members(Member member) {
        if (!eat('{')) return false;
        if (eat('}')) return true;
        do {
            if (!member()) return false;
        } while (eat(','));
        return eat('}');
    }
    // The members of an object, each handed to member(key) with the cursor at its value.
    template <typename Member>
    bool object(Member member) {
        return members([&] {
            std::string_view key;
            return this->key(key) && member(key);
        });
    }
    // A member's key and its colon; an escaped key leaves the compact form.
    bool key(std::string_view &out) {
        bool escaped;
        return string(out, escaped) && !escaped && eat(':');
    }
    // The elements of an array, each handed to element() with the cursor at it.
    template <typename Element>
    bool array(Element element) {
        if (!eat('[')) return false;
        if (eat(']')) return true;
        do {
            if (!element()) return false;
        } while (eat(','));
        return eat(']');
    }

    // A text field: null gives the fallback.
    bool text(Text &out, const Text &fallback = {}) {
        if (null()) {
            out = fallback;
            return true;
        }
        return makeText(out);
    }
    // Absent for null.
    bool text(OptionalText &out) {
        if (null()) {
            out.reset();
            return true;
        }
        Text t;
        if (!makeText(t)) return false;
        out = std::move(t);
        return true;
    }
    // A boxed text stays as it is (absent) for null.
    bool text(OptionalBox<Text> &out) {
        if (null()) return true;
        Text t;
        if (!makeText(t)) return false;
        out = std::move(t);
        return true;
    }
    bool makeText(Text &out) {
        std::string_view s;
        bool escaped;
        if (!string(s, escaped)) return false;
        const QByteArrayView bytes(s.data(), qsizetype(s.size()));
        if (s.size() <= 15) out = m_texts.block && !escaped ? Text::shortFromPadded(s.data(), qsizetype(s.size())) : Text::fromValidUtf8(bytes);
        else if (m_texts.block && !escaped) out = m_texts.slicer.slice(m_texts.block, bytes);
        else out = m_texts.arena.copyOf(bytes);
        return true;
    }

    template <typename Optional>
    bool integer(Optional &out) {
        if (null()) {
            out = std::nullopt;
            return true;
        }
        int64_t v;
        if (!integer(v)) return false;
        out = v;
        return true;
    }
    bool integer(int64_t &v) {
        std::string_view token;
        bool isInteger;
        return number(token, isInteger) && isInteger && std::from_chars(token.data(), token.data() + token.size(), v).ec == std::errc();
    }
    // A real: null reads as 0. A written minus zero is left to the next road, as is a number
    // past the doubles' range.
    bool real(double &out) {
        if (null()) {
            out = 0;
            return true;
        }
        std::string_view token;
        bool isInteger;
        if (!number(token, isInteger)) return false;
        const char *first = token.data(), *last = first + token.size();
        if (isInteger) {
            int64_t v;
            if (std::from_chars(first, last, v).ec != std::errc()) return false;
            out = double(v);
            return true;
        }
        double d;
        if (std::from_chars(first, last, d).ec != std::errc() || !std::isfinite(d) || (d == 0 && std::signbit(d))) return false;
        out = d;
        return true;
    }
    // A time in range; none for null.
    bool time(std::optional<DateTime> &out) {
        if (null()) {
            out.reset();
            return true;
        }
        int64_t ms;
        if (!integer(ms) || ms > kMaxTimeMillis || ms < -kMaxTimeMillis) return false;
        out = DateTime::fromMicrosChecked(ms * 1000, false);
        return out.has_value();
    }
    bool time(DateTime &out, const DateTime &fallback) {
        std::optional<DateTime> t;
        if (!time(t)) return false;
        out = t.value_or(fallback);
        return true;
    }

    // A value of a key that nothing reads: a string, a number, a literal.
    bool skipScalar() {
        std::string_view s;
        bool flag;
        if (m_p == m_end) return false;
        switch (*m_p) {
        case '"': return string(s, flag);
        case 'n': return null();
        case 't': return literal("true");
        case 'f': return literal("false");
        default: {
            // Only a number the other roads read: one past the doubles' range makes them refuse
            // the whole entry.
            bool isInteger;
            if (!number(s, isInteger)) return false;
            const char *first = s.data(), *last = first + s.size();
            int64_t i;
            if (isInteger && std::from_chars(first, last, i).ec == std::errc()) return true;
            double d;
            return std::from_chars(first, last, d).ec == std::errc() && std::isfinite(d);
        }
        }
    }

private:
    // A JSON string's bytes, unescaped; a view into the entry or, when `escaped`, into a buffer
    // that the next string reuses.
    bool string(std::string_view &out, bool &escaped) {
        if (!eat('"')) return false;
        const char *start = m_p;
        escaped = false;
        for (;;) {
            const char *stop = nextSpecial(m_p, m_end);
            if (stop == m_end) return false;
            if (escaped) m_unescaped.append(m_p, size_t(stop - m_p));
            if (*stop == '"') {
                out = escaped ? std::string_view(m_unescaped) : std::string_view(start, size_t(stop - start));
                m_p = stop + 1;
                return true;
            }
            if (*stop != '\\' || m_end - stop < 2) return false;  // a control character: no JSON
            if (!escaped) {
                escaped = true;
                m_unescaped.assign(start, size_t(stop - start));
            }
            char c;
            switch (stop[1]) {
            case '"': c = '"'; break;
            case '\\': c = '\\'; break;
            case '/': c = '/'; break;
            case 'b': c = '\b'; break;
            case 'f': c = '\f'; break;
            case 'n': c = '\n'; break;
            case 'r': c = '\r'; break;
            case 't': c = '\t'; break;
            default: return false;  // \u, whose surrogates the next road checks
            }
            m_unescaped.push_back(c);
            m_p = stop + 2;
        }
    }

    // A number as JSON writes it: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
    bool number(std::string_view &token, bool &isInteger) {
        const char *start = m_p;
        eat('-');
        const char *integral = m_p;
        if (!digits() || (*integral == '0' && m_p - integral > 1)) return false;  // none, or a leading zero
        isInteger = true;
        if (eat('.')) {
            if (!digits()) return false;
            isInteger = false;
        }
        if (eat('e') || eat('E')) {
            if (!eat('+')) eat('-');
            if (!digits()) return false;
            isInteger = false;
        }
        token = std::string_view(start, size_t(m_p - start));
        return true;
    }
    bool digits() {
        const char *start = m_p;
        while (m_p != m_end && isDigit(*m_p)) ++m_p;
        return m_p != start;
    }

    const char *m_p;
    const char *const m_end;
    TextMaking &m_texts;
    std::string m_unescaped;
};

// The keys of one kind of object, found in their written order first.
template <size_t N>
class Keys {
public:
    constexpr explicit Keys(const std::string_view (&names)[N]) {
        for (size_t i = 0; i < N; ++i) {
            m_names[i] = names[i];
            m_quoted[i][0] = '"';
            for (size_t k = 0; k < names[i].size(); ++k) m_quoted[i][k + 1] = names[i][k];
            m_quoted[i][names[i].size() + 1] = '"';
            m_quoted[i][names[i].size() + 2] = ':';
        }
    }
    // The member's opening as the program writes it, `"key":`, for the key of number i.
    constexpr std::string_view quoted(size_t i) const { return std::string_view(m_quoted[i], m_names[i].size() + 3); }
    // The key's number, or -1 for a key that no field has.
    int find(std::string_view key, size_t &next) const {
        for (size_t k = 0; k < N; ++k) {
            const size_t i = (next + k) % N;
            if (same(m_names[i], key)) {
                next = i + 1;
                return int(i);
            }
        }
        return -1;
    }

private:
    // Keys are short: a few word compares beat a call of memcmp.
    static bool same(std::string_view a, std::string_view b) {
        const size_t n = a.size();
        if (n != b.size()) return false;
        size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            uint64_t x, y;
            std::memcpy(&x, a.data() + i, 8);
            std::memcpy(&y, b.data() + i, 8);
            if (x != y) return false;
        }
        for (; i < n; ++i)
            if (a[i] != b[i]) return false;
        return true;
    }

    static constexpr size_t kLongestKey = 24;
    std::string_view m_names[N];
    char m_quoted[N][kLongestKey + 3] = {};
};

// Reads an object's members: field(i) for the key of number i, each once; other keys are
// skipped when their values are plain. The key the program writes next is matched as a word
// first, without scanning it as a string: a literal `"key":` is that key unescaped, which is
// what the scan would have found.
template <size_t N, typename Field>
bool fields(Cursor &c, const Keys<N> &keys, Field field) {
    size_t next = 0;
    uint64_t seen = 0;
    return c.members([&] {
        int i;
        if (next < N && c.literal(keys.quoted(next))) {
            i = int(next++);
        } else {
            std::string_view key;
            if (!c.key(key)) return false;
            i = keys.find(key, next);
            if (i < 0) return c.skipScalar();
        }
        if (seen & (uint64_t(1) << i)) return false;  // a repeated key: the last one counts
        seen |= uint64_t(1) << i;
        return field(i);
    });
}

constexpr std::string_view kCategoryNames[] = {"id", "name"};
constexpr Keys kCategoryKeys(kCategoryNames);

bool category(Cursor &c, MediaCategory &out) {
    return fields(c, kCategoryKeys, [&](int i) { return c.text(i == 0 ? out.id : out.name); });
}

constexpr std::string_view kProgrammeNames[] = {"title", "description", "category", "genre",
                                                "startTime", "stopTime", "language", "rating"};
constexpr Keys kProgrammeKeys(kProgrammeNames);

bool programme(Cursor &c, TvProgrammeInfo &p) {
    return fields(c, kProgrammeKeys, [&](int i) {
        switch (i) {
        case 0: return c.text(p.title);
        case 1: return c.text(p.description);
        case 2: return c.text(p.category);
        case 3: return c.text(p.genre);
        case 4: return c.time(p.startTime);
        case 5: return c.time(p.stopTime);
        case 6: return c.text(p.language);
        default: return c.text(p.rating);
        }
    });
}

bool optionalProgramme(Cursor &c, OptionalBox<TvProgrammeInfo> &out) {
    if (c.null()) return true;
    TvProgrammeInfo p;
    if (!programme(c, p)) return false;
    out = std::move(p);
    return true;
}

constexpr std::string_view kLiveNames[] = {"name", "url", "iconUrl", "categoryId", "streamId", "tvArchive",
                                           "tvArchiveDuration", "displayName", "channelId", "currentProgramme",
                                           "nextProgramme", "todayProgrammes", "description", "language",
                                           "httpHeaders", "categoryIds"};
constexpr Keys kLiveKeys(kLiveNames);

bool liveStream(Cursor &c, LiveStream &s) {
    return fields(c, kLiveKeys, [&](int i) {
        switch (i) {
        case 0: return c.text(s.name);
        case 1: return c.text(s.url);
        case 2: return c.text(s.iconUrl);
        case 3: return c.text(s.categoryId, kNoCategory);
        case 4: return c.text(s.streamId);
        case 5: return c.integer(s.tvArchive);
        case 6: return c.integer(s.tvArchiveDuration);
        case 7: return c.text(s.displayName);
        case 8: return c.text(s.channelId);
        case 9: return optionalProgramme(c, s.currentProgramme);
        case 10: return optionalProgramme(c, s.nextProgramme);
        case 11: {
            if (c.null()) return true;
            QList<TvProgrammeInfo> list;
            if (!c.array([&] { return programme(c, list.emplace_back()); })) return false;
            s.todayProgrammes = std::move(list);
            return true;
        }
        case 12: return c.text(s.description);
        case 13: return c.text(s.language);
        case 14: return c.null();  // headers pass the cleaning on the next road
        default:
            if (c.null()) return true;
            return c.array([&] { return c.null() || c.makeText(s.categoryIds.emplace_back()); });
        }
    });
}

constexpr std::string_view kMovieNames[] = {"streamId", "name", "added", "categoryId", "rating", "description",
                                            "icon", "cover", "releaseDate", "youtubeTrailer", "director", "actors",
                                            "cast", "genre", "coverBig", "containerExtension", "backdropPath", "tmdbId"};
constexpr Keys kMovieKeys(kMovieNames);

bool movie(Cursor &c, Movie &m) {
    m.added = kEpoch;  // a missing time reads as the epoch, a local time
    Text *const texts[] = {&m.description, &m.icon, &m.cover, &m.releaseDate, &m.youtubeTrailer,
                           &m.director, &m.actors, &m.cast, &m.genre, &m.coverBig};
    return fields(c, kMovieKeys, [&](int i) {
        switch (i) {
        case 0: return c.text(m.streamId);
        case 1: return c.text(m.name);
        case 2: return c.time(m.added, kEpoch);
        case 3: return c.text(m.categoryId, kNoCategory);
        case 4: return c.real(m.rating);
        case 15: return c.text(m.containerExtension);
        case 16: return c.text(m.backdropPath);
        case 17: return c.integer(m.tmdbId);
        default: return c.text(*texts[i - 5]);
        }
    });
}

constexpr std::string_view kSeriesNames[] = {"seriesId", "name", "added", "categoryId", "description", "icon",
                                             "releaseDate", "youtubeTrailer", "director", "cast", "genre", "cover",
                                             "rating", "backdropPath", "seasonEpisodes"};
constexpr Keys kSeriesKeys(kSeriesNames);

bool series(Cursor &c, Series &s) {
    s.added = kEpoch;
    Text *const texts[] = {&s.description, &s.icon, &s.releaseDate, &s.youtubeTrailer, &s.director,
                           &s.cast, &s.genre, &s.cover};
    return fields(c, kSeriesKeys, [&](int i) {
        switch (i) {
        case 0: return c.text(s.seriesId);
        case 1: return c.text(s.name);
        case 2: return c.time(s.added, kEpoch);
        case 3: return c.text(s.categoryId, kNoCategory);
        case 12: return c.real(s.rating);
        case 13: return c.text(s.backdropPath);
        case 14: return c.null() || c.object([](std::string_view) { return false; });  // seasons: the next road
        default: return c.text(*texts[i - 4]);
        }
    });
}

// The entry's own members: the item's object under `itemKey`, and a "cachedAt" in range; the
// others ("accountId", a category's "type") are not part of the item.
template <typename Item, typename Read>
bool entry(std::string_view text, TextMaking &texts, std::string_view itemKey, Read read, Item &out) {
    if (!texts.block && !isValidUtf8(text.data(), int64_t(text.size()))) return false;
    Cursor c(text, texts);
    bool item = false, cachedAt = false;
    const bool whole = c.object([&](std::string_view key) {
        if (key == itemKey) return !std::exchange(item, true) && read(c, out);
        if (key == "cachedAt") {
            std::optional<DateTime> at;
            return !std::exchange(cachedAt, true) && c.time(at);
        }
        return c.skipScalar();
    });
    return whole && item && c.atEnd();
}

}  // namespace

bool readMovie(std::string_view e, TextMaking &texts, Movie &out) { return entry(e, texts, "movie", movie, out); }
bool readSeries(std::string_view e, TextMaking &texts, Series &out) { return entry(e, texts, "series", series, out); }
bool readLiveStream(std::string_view e, TextMaking &texts, LiveStream &out) {
    return entry(e, texts, "liveStream", liveStream, out);
}
bool readCategory(std::string_view e, TextMaking &texts, MediaCategory &out) {
    return entry(e, texts, "category", category, out);
}

}  // namespace brevlin::compact
