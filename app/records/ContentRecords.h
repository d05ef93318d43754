#pragma once
// The value records of one account's catalogue: categories, live channels, movies, series with
// their episodes, and the snapshot of all six lists. Sources fill them, the catalogue cache
// stores them (CachedRecords.h), screens and the player read them. Times are local DateTimes.
// Texts are compact UTF-8 (Text.h): a catalogue holds hundreds of thousands of them.

#include "app/core/DateTime.h"
#include "app/records/Text.h"

#include <QList>
#include <QMap>
#include <QString>
#include <atomic>
#include <concepts>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace brevlin {

struct MediaCategory {
    Text id;
    Text name;
    bool operator==(const MediaCategory &) const = default;
};

struct TvProgrammeInfo {
    OptionalText title, description, category, genre;
    std::optional<DateTime> startTime, stopTime;
    OptionalText language, rating;
    bool operator==(const TvProgrammeInfo &) const = default;
};

// An optional value kept on the heap and shared between copies, in one pointer: for the rarely
// filled fields of a channel, so a list of 200,000 channels does not carry them inline. Reads
// like std::optional; compares by value.
template <typename T>
class OptionalBox {
public:
    OptionalBox() = default;
    OptionalBox(std::nullopt_t) noexcept {}
    template <typename U = T>
        requires std::constructible_from<T, U &&> && (!std::same_as<std::remove_cvref_t<U>, OptionalBox>) &&
                 (!std::same_as<std::remove_cvref_t<U>, std::nullopt_t>)
    OptionalBox(U &&value) : m_node(new Node{{1}, T(std::forward<U>(value))}) {}
    template <typename U>
        requires std::constructible_from<T, const U &>
    OptionalBox(const std::optional<U> &value) {
        if (value) m_node = new Node{{1}, T(*value)};
    }
    OptionalBox(const OptionalBox &o) noexcept : m_node(o.m_node) {
        if (m_node) m_node->refs.fetch_add(1, std::memory_order_relaxed);
    }
    OptionalBox(OptionalBox &&o) noexcept : m_node(std::exchange(o.m_node, nullptr)) {}
    OptionalBox &operator=(OptionalBox o) noexcept {
        std::swap(m_node, o.m_node);
        return *this;
    }
    ~OptionalBox() {
        if (m_node && m_node->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete m_node;
    }

    bool has_value() const noexcept { return m_node != nullptr; }
    explicit operator bool() const noexcept { return has_value(); }
    const T &operator*() const noexcept { return m_node->value; }
    const T *operator->() const noexcept { return &m_node->value; }
    const T &value() const noexcept { return m_node->value; }
    T value_or(T fallback) const { return m_node ? m_node->value : std::move(fallback); }
    void reset() noexcept { *this = OptionalBox(); }

    bool operator==(const OptionalBox &o) const {
        return m_node == o.m_node || (m_node && o.m_node && m_node->value == o.m_node->value);
    }
    bool operator==(std::nullopt_t) const noexcept { return !m_node; }
    bool operator==(const std::optional<T> &o) const { return o ? m_node && m_node->value == *o : !m_node; }
    template <typename U>
        requires(!std::same_as<U, OptionalBox>) && (!std::same_as<U, std::nullopt_t>) && (!std::same_as<U, std::optional<T>>) &&
                requires(const T &t, const U &u) { { t == u } -> std::convertible_to<bool>; }
    bool operator==(const U &v) const {
        return m_node && m_node->value == v;
    }

private:
    struct Node {
        std::atomic<int32_t> refs;
        T value;
    };
    Node *m_node = nullptr;
};

// Integers need no box: those that fit 63 bits sit in the word itself (shifted, low bit set),
// and only the two extremes outside that range go to the heap. Reads like std::optional, but
// `*` gives the value, not a reference.
template <>
class OptionalBox<qint64> {
public:
    OptionalBox() = default;
    OptionalBox(std::nullopt_t) noexcept {}
    OptionalBox(qint64 v) { set(v); }
    OptionalBox(const std::optional<qint64> &v) {
        if (v) set(*v);
    }
    OptionalBox(const OptionalBox &o) : OptionalBox(o.toOptional()) {}
    OptionalBox &operator=(const OptionalBox &o) {
        if (this != &o) {
            OptionalBox copy(o);
            std::swap(m_bits, copy.m_bits);
        }
        return *this;
    }
    OptionalBox(OptionalBox &&o) noexcept : m_bits(std::exchange(o.m_bits, 0)) {}
    OptionalBox &operator=(OptionalBox &&o) noexcept {
        std::swap(m_bits, o.m_bits);
        return *this;
    }
    ~OptionalBox() {
        if (isHeap()) delete reinterpret_cast<qint64 *>(m_bits);
    }

    bool has_value() const noexcept { return m_bits != 0; }
    explicit operator bool() const noexcept { return has_value(); }
    qint64 operator*() const noexcept { return isHeap() ? *reinterpret_cast<const qint64 *>(m_bits) : qint64(m_bits) >> 1; }
    qint64 value() const noexcept { return **this; }
    qint64 value_or(qint64 fallback) const noexcept { return has_value() ? **this : fallback; }
    std::optional<qint64> toOptional() const { return has_value() ? std::optional(**this) : std::nullopt; }
    void reset() noexcept { *this = OptionalBox(); }

    bool operator==(const OptionalBox &o) const noexcept { return toOptional() == o.toOptional(); }
    bool operator==(std::nullopt_t) const noexcept { return !has_value(); }
    bool operator==(const std::optional<qint64> &o) const noexcept { return toOptional() == o; }
    bool operator==(qint64 v) const noexcept { return has_value() && **this == v; }

private:
    static constexpr qint64 kInlineLimit = qint64(1) << 62;
    bool isHeap() const noexcept { return m_bits != 0 && (m_bits & 1) == 0; }
    void set(qint64 v) {
        if (v >= -kInlineLimit && v < kInlineLimit) m_bits = (uint64_t(v) << 1) | 1;
        else m_bits = reinterpret_cast<uintptr_t>(new qint64(v));
    }
    uint64_t m_bits = 0;  // 0: absent
};

struct LiveStream {
    Text name;
    Text url;  // playlist channels only; panel and portal addresses are built when played
    OptionalText iconUrl;
    Text categoryId = "0";
    OptionalText streamId;
    OptionalBox<qint64> tvArchive;
    OptionalBox<qint64> tvArchiveDuration;
    OptionalText displayName;
    OptionalText channelId;  // programme-guide id
    OptionalBox<TvProgrammeInfo> currentProgramme;
    OptionalBox<TvProgrammeInfo> nextProgramme;
    OptionalBox<QList<TvProgrammeInfo>> todayProgrammes;
    OptionalBox<Text> description;
    OptionalBox<Text> language;
    OptionalBox<QMap<QString, QString>> httpHeaders;
    QList<Text> categoryIds;
    bool operator==(const LiveStream &) const = default;
};

// The headers that may go out with a channel's stream request: names that are HTTP tokens other
// than Host, Cookie and Content-Length; values with control characters and line breaks removed,
// trimmed, and not empty. None when nothing is left. Parsed playlists and the catalogue cache's
// reader both pass their channels' headers through it.
std::optional<QMap<QString, QString>> cleanChannelHeaders(const QMap<QString, QString> &headers);

struct Movie {
    Text streamId;
    Text name;
    DateTime added;
    Text categoryId = "0";
    double rating = 0;
    Text description, icon, cover, releaseDate, youtubeTrailer, director, actors, cast, genre, coverBig;
    OptionalText containerExtension;
    OptionalText backdropPath;
    std::optional<qint64> tmdbId;
    bool operator==(const Movie &) const = default;
};

struct Episode {
    Text id, title, description, thumbnailUrl, videoUrl;
    qint64 seasonNumber = 0;
    qint64 episodeNumber = 0;
    Text containerExtension;
    std::optional<qint64> durationSecs;
    bool operator==(const Episode &) const = default;
};

using SeasonEpisodes = std::map<qint64, QList<Episode>>;

struct Series {
    Text seriesId;
    Text name;
    DateTime added;
    Text categoryId = "0";
    Text description, icon, releaseDate, youtubeTrailer, director, cast, genre, cover;
    double rating = 0;
    SeasonEpisodes seasonEpisodes;  // empty until the series details are loaded
    OptionalText backdropPath;

    Series withSeasonEpisodes(SeasonEpisodes v) const { auto c = *this; c.seasonEpisodes = std::move(v); return c; }
    bool operator==(const Series &) const = default;
};

struct CatalogSnapshot {
    QList<Movie> movies;
    QList<Series> series;
    QList<LiveStream> liveStreams;
    QList<MediaCategory> movieCategories, seriesCategories, liveCategories;
    bool operator==(const CatalogSnapshot &) const = default;
};

struct CatalogCategories {
    QList<MediaCategory> movieCategories, seriesCategories, liveCategories;
    bool operator==(const CatalogCategories &) const = default;
};

// The snapshot the home screen shows after a background refresh: each fresh list unless it is
// empty; fresh series without episodes keep the shown series' episodes when id and added time
// (instant and zone kind) are unchanged.
CatalogSnapshot mergeCatalogSnapshot(const CatalogSnapshot &shown, const CatalogSnapshot &fresh);

}  // namespace brevlin
