/*
 * Turns a playlist's bytes into channels, groups and warnings in one pass over its lines. Lines
 * starting with "#" fill a pending entry, and the next line without "#" closes it into a channel,
 * or drops it when it is marked drm; either way the pending state starts afresh. Until then most
 * fields are views into the input, and the channel's texts then slice that same shared buffer. Ids
 * are made unique through a set of those given out, and each raw group value is split into
 * categories once and cached. An HLS tag ends the pass early.
 */
#include "app/sources/m3u/M3uParser.h"

#include "app/core/Json.h"
#include "app/sources/m3u/ChannelHeaders.h"
#include "app/sources/m3u/ChannelIds.h"

#include <QHash>
#include <QSet>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace brevlin {

namespace {

using Bytes = QByteArrayView;

bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Trims ASCII white space, no-break spaces (C2 A0) and byte order marks (EF BB BF) at both ends,
// as the playlist's lines were trimmed after decoding.
Bytes trim(Bytes s) {
    // Each round takes off one character and tries all three kinds again, so they may be mixed in
    // any order.
    for (;;) {
        if (!s.isEmpty() && isAsciiSpace(s.front())) s = s.sliced(1);
        else if (s.size() >= 2 && uint8_t(s[0]) == 0xC2 && uint8_t(s[1]) == 0xA0) s = s.sliced(2);
        else if (s.size() >= 3 && uint8_t(s[0]) == 0xEF && uint8_t(s[1]) == 0xBB && uint8_t(s[2]) == 0xBF) s = s.sliced(3);
        else break;
    }
    for (;;) {
        if (!s.isEmpty() && isAsciiSpace(s.back())) s.chop(1);
        else if (s.size() >= 2 && uint8_t(s[s.size() - 2]) == 0xC2 && uint8_t(s[s.size() - 1]) == 0xA0) s.chop(2);
        else if (s.size() >= 3 && uint8_t(s[s.size() - 3]) == 0xEF && uint8_t(s[s.size() - 2]) == 0xBB &&
                 uint8_t(s[s.size() - 1]) == 0xBF)
            s.chop(3);
        else break;
    }
    return s;
}

bool startsWith(Bytes s, const char *prefix) {
    const size_t n = std::strlen(prefix);
    return size_t(s.size()) >= n && std::memcmp(s.data(), prefix, n) == 0;
}

QString text(Bytes s) { return s.isEmpty() ? QString() : QString::fromUtf8(s); }

// Pure ASCII is settled by the loop; the first byte from 0x80 up hands the whole view to Qt's
// check.
bool isUtf8(Bytes s) {
    for (char c : s)
        if (uint8_t(c) >= 0x80) return s.isValidUtf8();
    return true;
}

bool isKeyChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-';
}

// Ignores ASCII case, but only the key is lowered, so `lowerName` must be written in lower case. N
// counts the literal's closing zero, hence N - 1.
template <size_t N>
bool keyIs(Bytes key, const char (&lowerName)[N]) {
    constexpr size_t n = N - 1;
    if (size_t(key.size()) != n) return false;
    for (size_t i = 0; i < n; ++i) {
        char c = key[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != lowerName[i]) return false;
    }
    return true;
}

// Every key="value" pair of the line, leftmost first, as the attribute expression
// ([a-zA-Z0-9_.-]+)="([^"]*)" finds them.
template <typename Fn>
void forEachAttribute(Bytes line, Fn &&fn) {
    const char *p = line.data();
    const qsizetype n = line.size();
    qsizetype i = 0;
    while (i < n) {
        if (!isKeyChar(p[i])) {
            ++i;
            continue;
        }
        const qsizetype keyStart = i;
        while (i < n && isKeyChar(p[i])) ++i;
        // A run of key characters without =" after it is simply passed over, and the scan goes on
        // from the character that ended it.
        if (i + 1 < n && p[i] == '=' && p[i + 1] == '"') {
            const char *close = static_cast<const char *>(std::memchr(p + i + 2, '"', size_t(n - i - 2)));
            if (!close) return;  // no later pair can close either
            const qsizetype valueStart = i + 2;
            const qsizetype valueEnd = close - p;
            fn(Bytes(p + keyStart, i - keyStart), Bytes(p + valueStart, valueEnd - valueStart));
            // Going on behind the closing quote keeps text inside a value from being taken for a
            // pair of its own.
            i = valueEnd + 1;
        }
    }
}

// The title starts after the first comma outside quotes, so tvg-name="A, B",News, late gives
// "News, late". When every comma falls inside quotes, as after an unclosed one, the last comma is
// used: tvg-id="x,News gives "News". None without a comma.
std::optional<Bytes> extinfTitleBytes(Bytes line) {
    bool quoted = false;
    qsizetype lastComma = -1;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') quoted = !quoted;
        else if (c == ',') {
            if (!quoted) return trim(line.sliced(i + 1));
            lastComma = i;
        }
    }
    if (lastComma < 0) return std::nullopt;
    return trim(line.sliced(lastComma + 1));
}

// Group 1 of the first match of `key="([^"]*)"` in the line.
// (Without a closing quote after the first occurrence no later one can close either.)
std::optional<Bytes> quotedValueAfter(Bytes line, Bytes keyWithQuote) {
    // Case counts in this search, unlike for the attribute keys of an "#EXTINF" line.
    const qsizetype at = line.indexOf(keyWithQuote);
    if (at < 0) return std::nullopt;
    const qsizetype start = at + keyWithQuote.size();
    const qsizetype close = line.indexOf('"', start);
    if (close < 0) return std::nullopt;
    return line.sliced(start, close - start);
}

// A letter, then letters, digits, "+", "." or "-" up to a colon: "rtmp:" passes, while "live/1.ts"
// fails at the slash.
bool hasScheme(Bytes url) {
    if (url.isEmpty() || !((url[0] >= 'a' && url[0] <= 'z') || (url[0] >= 'A' && url[0] <= 'Z'))) return false;
    for (qsizetype i = 1; i < url.size(); ++i) {
        const char c = url[i];
        if (c == ':') return true;
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '.' || c == '-'))
            return false;
    }
    return false;
}

// The ids given out in one playlist: open addressing over a flat table, as a node per id
// would cost one allocation for each of hundreds of thousands of channels.
class IdSet {
public:
    explicit IdSet(size_t expected) : m_slots(capacityFor(expected), 0) {}
    // False when the id was already there. Ids are never 0 (they start at 1,000,000,000).
    bool insert(qint64 id) {
        // Grows before the table would be more than half full. The free slots are also what ends
        // the search in place() for a new id.
        if ((m_size + 1) * 2 > m_slots.size()) grow();
        if (!place(m_slots, uint64_t(id))) return false;
        ++m_size;
        return true;
    }

private:
    // The capacity stays a power of two, as place() uses size - 1 as a mask. For 100 expected ids
    // it doubles from 64 until it is no longer below 200, which gives 256.
    static size_t capacityFor(size_t expected) {
        size_t c = 64;
        while (c < expected * 2) c *= 2;
        return c;
    }
    static bool place(std::vector<uint64_t> &table, uint64_t id) {
        const size_t mask = table.size() - 1;
        // Starts at a slot taken from the upper bits of the product and walks on one slot at a
        // time, wrapping at the end. Ids are never removed, so a zero slot proves that the id is
        // not in the table.
        for (size_t i = size_t(id * 0x9E3779B97F4A7C15ULL >> 20) & mask;; i = (i + 1) & mask) {
            if (table[i] == id) return false;
            if (table[i] == 0) {
                table[i] = id;
                return true;
            }
        }
    }
    // A slot depends on the table's size, so the ids are placed anew instead of copied; their
    // number, m_size, stays the same.
    void grow() {
        std::vector<uint64_t> bigger(m_slots.size() * 2, 0);
        for (uint64_t id : m_slots)
            if (id) place(bigger, id);
        m_slots.swap(bigger);
    }
    std::vector<uint64_t> m_slots;
    size_t m_size = 0;
};

// What the lines so far have told about the next channel. The views point into the buffer that the
// parser's m_source holds. Headers and drm may be set before the "#EXTINF" line, which only adds
// to them, while title, logo, tvgId, tvgName and group are overwritten by it.
struct PendingEntry {
    bool open = false;  // an "#EXTINF" line was seen since the last entry
    Bytes title, logo, tvgId, tvgName;
    bool hasLogo = false, hasTvgId = false, hasTvgName = false;
    std::optional<Bytes> group;
    HeaderMap headers;
    bool drm = false;
};

// One raw group value's categories, made once per parse and shared by its channels.
struct GroupSlugs {
    // Runs parallel to `names`: names[i] is the title that slugs[i] was made from.
    QList<Text> slugs;
    QList<Text> names;
    bool registered = false;
};

// One parse of one playlist. run() moves the result out, so it is good for a single call, and the
// options are held by reference and must outlive the parser.
class Parser {
public:
    Parser(const QByteArray &input, const M3uParseOptions &options)
        : m_source(input), m_input(m_source.bytes()), m_options(options), m_ids(size_t(input.size() / 250) + 16) {
        // Assumes about 250 bytes per channel: 50,000,000 bytes reserve room for 200,000. A wrong
        // guess costs memory or regrowth, not correctness.
        m_result.channels.reserve(input.size() / 250);
    }

    ParsedPlaylist run() {
        const char *p = m_input.data();
        const qsizetype n = m_input.size();
        qsizetype pos = 0;
        while (pos < n) {
            const char *nl = static_cast<const char *>(std::memchr(p + pos, '\n', size_t(n - pos)));
            // The last line may lack a line break; `end` is then n, and pos = n + 1 ends the loop.
            const qsizetype end = nl ? nl - p : n;
            // Counted before blank lines are skipped, so warnings carry the line's number in the
            // file.
            ++m_lineNumber;
            const Bytes line = trim(Bytes(p + pos, end - pos));
            pos = end + 1;
            if (line.isEmpty()) continue;
            if (!handleLine(line)) {
                // An HLS tag after the first channel merely ends the parse, and the channels read
                // so far are kept.
                m_result.isHlsManifest = m_result.channels.isEmpty();
                break;
            }
        }
        m_result.groups.reserve(m_groupOrder.size());
        for (const auto &[slug, name] : m_groupOrder) m_result.groups.append(MediaCategory{slug, name});
        return std::move(m_result);
    }

private:
    // False when the parse stops at an HLS tag.
    bool handleLine(Bytes line) {
        // run() passes no empty line, so line[0] exists.
        if (line[0] != '#') {
            urlLine(line);
            return true;
        }
        if (startsWith(line, "#EXT-X-")) {
            // This spelling shares its prefix with the HLS tags and has to be told apart before
            // they stop the parse.
            if (!startsWith(line, "#EXT-X-KODIPROP")) return false;
            kodiProp(line);
        } else if (startsWith(line, "#EXTM3U")) {
            header(line);
        } else if (startsWith(line, "#EXTINF")) {
            extinf(line);
        } else if (startsWith(line, "#EXTGRP:")) {
            // Fills a gap only: a group attribute of the "#EXTINF" line wins, even an empty one,
            // and so does an earlier "#EXTGRP:" line. 8 is the length of the prefix, like the 11
            // and 9 below.
            if (!m_pending.group) m_pending.group = trim(line.sliced(8));
        } else if (startsWith(line, "#EXTVLCOPT:")) {
            vlcOpt(line.sliced(11));
        } else if (startsWith(line, "#EXTHTTP:")) {
            extHttp(line.sliced(9));
        } else if (startsWith(line, "#KODIPROP:")) {
            kodiProp(line);
        }
        return true;
    }

    void header(Bytes line) {
        auto value = quotedValueAfter(line, "x-tvg-url=\"");
        // Tried only when the first spelling is absent, not when its value is empty.
        if (!value) value = quotedValueAfter(line, "url-tvg=\"");
        if (!value) return;
        const Bytes v = trim(*value);
        if (v.isEmpty()) return;
        // Of several addresses separated by commas the first is kept.
        const qsizetype comma = v.indexOf(',');
        m_result.epgUrl = text(trim(comma < 0 ? v : v.first(comma)));
    }

    // Gathers the attributes first and chooses between rival spellings afterwards, so their order
    // in the line does not matter. When a key is repeated, its last value counts.
    void extinf(Bytes line) {
        Bytes logo, tvgId, tvgName, groupTitle, tvgGroup, httpUa, ua, httpReferrer, httpReferer;
        bool hasLogo = false, hasTvgId = false, hasTvgName = false, hasGroupTitle = false, hasTvgGroup = false;
        bool hasHttpUa = false, hasUa = false, hasHttpReferrer = false, hasHttpReferer = false;
        forEachAttribute(line, [&](Bytes key, Bytes value) {
            if (keyIs(key, "tvg-logo")) logo = value, hasLogo = true;
            else if (keyIs(key, "tvg-id")) tvgId = value, hasTvgId = true;
            else if (keyIs(key, "tvg-name")) tvgName = value, hasTvgName = true;
            else if (keyIs(key, "group-title")) groupTitle = value, hasGroupTitle = true;
            else if (keyIs(key, "tvg-group")) tvgGroup = value, hasTvgGroup = true;
            else if (keyIs(key, "http-user-agent")) httpUa = value, hasHttpUa = true;
            else if (keyIs(key, "user-agent")) ua = value, hasUa = true;
            else if (keyIs(key, "http-referrer")) httpReferrer = value, hasHttpReferrer = true;
            else if (keyIs(key, "http-referer")) httpReferer = value, hasHttpReferer = true;
            else if (keyIs(key, "license_type") || keyIs(key, "license_key")) m_pending.drm = true;
        });
        const auto title = extinfTitleBytes(line);
        m_pending.open = true;
        // An empty or missing title falls back to tvg-name. If that is missing too, the title
        // stays empty and urlLine() makes up a numbered name.
        m_pending.title = title && !title->isEmpty() ? *title : hasTvgName ? tvgName : Bytes();
        m_pending.logo = logo, m_pending.hasLogo = hasLogo;
        m_pending.tvgId = tvgId, m_pending.hasTvgId = hasTvgId;
        m_pending.tvgName = tvgName, m_pending.hasTvgName = hasTvgName;
        // Assigned even when neither attribute is there, so an "#EXTGRP:" line counts only after
        // the "#EXTINF" line it belongs to.
        m_pending.group = hasGroupTitle ? std::optional(groupTitle) : hasTvgGroup ? std::optional(tvgGroup) : std::nullopt;
        const Bytes userAgent = hasHttpUa ? httpUa : hasUa ? ua : Bytes();
        if (!userAgent.isEmpty()) m_pending.headers.insert(QStringLiteral("User-Agent"), text(userAgent));
        const Bytes referrer = hasHttpReferrer ? httpReferrer : hasHttpReferer ? httpReferer : Bytes();
        if (!referrer.isEmpty()) m_pending.headers.insert(QStringLiteral("Referer"), text(referrer));
    }

    void vlcOpt(Bytes rest) {
        const qsizetype eq = rest.indexOf('=');
        if (eq <= 0) return;
        const auto name = canonicalHeaderName(text(trim(rest.first(eq))));
        const Bytes value = trim(rest.sliced(eq + 1));
        // The value is taken as written, without percent-decoding, and replaces one set for the
        // same header by an earlier line.
        if (name && !value.isEmpty()) m_pending.headers.insert(*name, text(value));
    }

    void extHttp(Bytes rest) {
        // With exceptions turned off, malformed JSON comes back as a discarded value, which is not
        // an object, so the line is ignored.
        const Json json = Json::parse(rest.begin(), rest.end(), nullptr, false);
        if (!json.is_object()) return;
        for (const auto &[key, value] : json.items()) {
            // An array or object is never a header value, and writing one back as text recurses
            // once per level: a single nested line would exhaust a worker thread's stack.
            if (!value.is_primitive() || value.is_null()) continue;
            const auto name = canonicalHeaderName(fromStd(key));
            if (!name) continue;
            // A number or boolean is written out as its JSON text, such as 5 or true; dump() on a
            // string would keep the quotes.
            const QString v = value.is_string() ? fromStd(value.get<std::string>()) : fromStd(value.dump());
            if (!v.isEmpty()) m_pending.headers.insert(*name, v);
        }
    }

    void kodiProp(Bytes line) {
        // Starting behind the first colon serves both spellings of the tag. Without a colon
        // indexOf gives -1, and the slice is the whole line.
        const Bytes rest = line.sliced(line.indexOf(':') + 1);
        const qsizetype eq = rest.indexOf('=');
        if (eq <= 0) return;
        const QString key = text(trim(rest.first(eq))).toLower();
        const Bytes value = trim(rest.sliced(eq + 1));
        // Part of the key is enough, so a prefix before "license_type" does not matter. The mark
        // makes urlLine() drop the entry.
        if (key.contains(u"license_type") || key.contains(u"license_key")) {
            m_pending.drm = true;
        } else if (key.contains(u"stream_headers") || key.contains(u"manifest_headers")) {
            addHeaderQuery(text(value));
        }
    }

    void addHeaderQuery(const QString &query) {
        // Headers that decode go straight into the pending entry; the names that come back each
        // become a warning.
        for (const QString &name : parseHeaderQuery(query, m_pending.headers)) {
            // The title is known only once the "#EXTINF" line was read; for a property line before
            // it the warning has just the line number.
            const QString who = m_pending.open && !m_pending.title.isEmpty()
                                    ? QStringLiteral(" of \"%1\"").arg(text(m_pending.title))
                                    : QString();
            m_result.warnings.append(PlaylistWarning{
                m_lineNumber, QStringLiteral("The %1 header%2 is not valid percent-encoding and was left out").arg(name, who)});
        }
    }

    void urlLine(Bytes line) {
        // Without an "#EXTINF" line before it, an address makes no channel.
        if (!m_pending.open) return;
        if (m_pending.drm) {
            m_pending = PendingEntry{};
            return;
        }
        Bytes url = line;
        // "live/1.ts|User-Agent=Box" gives the address "live/1.ts" and one header, which replaces
        // a User-Agent from the lines before.
        const qsizetype bar = line.indexOf('|');
        if (bar > 0) {
            addHeaderQuery(text(line.sliced(bar + 1)));
            url = trim(line.first(bar));
        }
        // Looked up only once the channel is certain, because the lookup also enters the group in
        // the playlist's list; groups of dropped entries stay out.
        const GroupSlugs &groups = groupSlugs(m_pending.group.value_or(Bytes()));
        ++m_count;

        // The texts are slices of the playlist's own bytes: a copy of each would cost more
        // memory than the file.
        const QString resolvedUrl = resolveAgainstBase(url);
        const bool resolved = !resolvedUrl.isEmpty();

        // Entries with the same key and address hash to the same id. The later one moves up to the
        // next free number, so its id depends on the order of the entries.
        qint64 id = channelId(url, resolvedUrl, resolved);
        while (!m_ids.insert(id)) ++id;

        // Built in place: 200,000 moves of a channel record show in a parse.
        LiveStream &channel = m_result.channels.emplace_back();
        channel.name = m_pending.title.isEmpty() ? Text(QStringLiteral("Channel %1").arg(m_count)) : slice(m_pending.title);
        // A resolved address is not part of the playlist's buffer, and slice() accepts only views
        // into it, so it becomes a text of its own.
        channel.url = resolved ? Text(resolvedUrl) : slice(url);
        if (m_pending.hasLogo && !m_pending.logo.isEmpty()) channel.iconUrl = slice(m_pending.logo);
        // A signed 64-bit number takes at most 20 characters. to_chars writes no closing zero, so
        // the length comes from written.ptr.
        char digits[24];
        const auto written = std::to_chars(std::begin(digits), std::end(digits), id);
        channel.streamId = Text::fromUtf8(Bytes(digits, written.ptr - digits));
        if (m_pending.hasTvgName && !m_pending.tvgName.isEmpty())
            channel.displayName = m_pending.tvgName == m_pending.title ? channel.name : slice(m_pending.tvgName);
        if (m_pending.hasTvgId && !m_pending.tvgId.isEmpty()) channel.channelId = slice(m_pending.tvgId);
        if (!m_pending.headers.isEmpty()) channel.httpHeaders = cleanChannelHeaders(m_pending.headers);
        // front() relies on lookUpGroup() never leaving the slugs empty.
        channel.categoryId = groups.slugs.front();
        // The full list is set only for a channel in several categories; with one, categoryId
        // alone carries it.
        if (groups.slugs.size() >= 2) channel.categoryIds = groups.slugs;
        // Comes last, as the lines above still read the entry. Without it, headers would leak into
        // the next channel.
        m_pending = PendingEntry{};
    }

    Text slice(Bytes part) const { return m_source.slice(part); }

    // Empty when the line stays as written: it has a scheme, there is no base, or its authority
    // does not parse. An unresolvable line is kept rather than emptied, so that the stream check
    // refuses it by its own text, as it does a relative line of a playlist without a base.
    QString resolveAgainstBase(Bytes url) const {
        if (hasScheme(url) || !m_options.baseUrl.isValid()) return {};
        const QUrl relative(text(url));
        if (!relative.isValid()) return {};
        // With a base path of "/tv/list.m3u", "ch/1.ts" resolves to the path "/tv/ch/1.ts".
        const QUrl absolute = m_options.baseUrl.resolved(relative);
        return absolute.isValid() ? absolute.toString() : QString();
    }

    // The id of the pending entry, hashed straight from the line's bytes: valid UTF-8 is what
    // the decoded texts encode back to. Malformed bytes and resolved URLs go through the texts.
    qint64 channelId(Bytes urlBytes, const QString &resolvedUrl, bool resolved) {
        const bool byId = m_pending.hasTvgId && !m_pending.tvgId.isEmpty();
        const Bytes keyPart = byId ? m_pending.tvgId : m_pending.title;
        if (resolved || !isUtf8(keyPart) || !isUtf8(urlBytes)) {
            const QString part = text(keyPart);
            return playlistChannelId(part, resolved ? resolvedUrl : text(urlBytes), byId ? std::optional(part) : std::nullopt);
        }
        // FNV-1a takes its input byte by byte, so passing the running hash from piece to piece
        // equals hashing the joined key. The pieces and their order must match
        // playlistChannelId(), or the two branches would give different ids for the same texts.
        uint64_t h = fnv1a64Bytes(byId ? Bytes("id:") : Bytes("name:"));
        h = fnv1a64Bytes(keyPart, h);
        h = fnv1a64Bytes("|", h);
        return stableIdFromHash(fnv1a64Bytes(urlBytes, h));
    }

    const GroupSlugs &groupSlugs(Bytes rawGroup) {
        // Neighbouring entries mostly share their group: the last one is checked before the table.
        if (m_lastGroup && m_lastGroupText == rawGroup) return *m_lastGroup;
        const GroupSlugs &found = lookUpGroup(rawGroup);
        // Just a view, which stays valid because m_source keeps the buffer for as long as the
        // parser lives.
        m_lastGroupText = rawGroup;
        m_lastGroup = &found;
        return found;
    }

    const GroupSlugs &lookUpGroup(Bytes rawGroup) {
        const std::string_view key(rawGroup.data(), size_t(rawGroup.size()));
        auto it = m_groupCache.find(key);
        if (it == m_groupCache.end()) {
            GroupSlugs g;
            const QString whole = text(rawGroup);
            // Both ";" and "," separate categories: "Movies; Action, movies" gives the slugs
            // "movies" and "action". The second "movies" is dropped by its slug, and the first
            // spelling stays as the name.
            for (QStringView part : QStringView(whole).split(u';')) {
                for (QStringView piece : part.split(u',')) {
                    const QString name = piece.trimmed().toString();
                    if (name.isEmpty()) continue;
                    const Text slug(groupSlug(name));
                    if (g.slugs.contains(slug)) continue;
                    g.slugs.append(slug);
                    g.names.append(Text(name));
                }
            }
            // A missing group, or one of nothing but blanks and separators, still gets one
            // category. The literal must stay the one groupSlug() returns for an empty title, or
            // two ids would stand for the same category.
            if (g.slugs.isEmpty()) {
                g.slugs.append(QStringLiteral("uncategorized"));
                g.names.append(Text(m_options.uncategorizedName));
            }
            it = m_groupCache.emplace(std::string(key), std::move(g)).first;
        }
        GroupSlugs &group = it->second;
        // Different raw values can share a slug: "News" and "News;Sport" both hold "news", which
        // is listed once, under the name met first. The flag spares later lookups of this value
        // the check.
        if (!group.registered) {
            for (qsizetype i = 0; i < group.slugs.size(); ++i) {
                if (m_groupSeen.contains(group.slugs[i])) continue;
                m_groupSeen.insert(group.slugs[i]);
                m_groupOrder.append({group.slugs[i], group.names[i]});
            }
            group.registered = true;
        }
        return group;
    }

    // Must be declared before m_input: members are initialized in this order, and m_input is a
    // view of this buffer.
    TextSource m_source;
    Bytes m_input;
    const M3uParseOptions &m_options;
    ParsedPlaylist m_result;
    PendingEntry m_pending;
    int m_lineNumber = 0;
    int m_count = 0;
    IdSet m_ids;
    // Node-based, so m_lastGroup stays valid; keys are owned copies (comparing against the first
    // occurrence far back in the input would cost a cache miss per lookup), found by view.
    struct ViewHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    // The transparent hash and std::equal_to<> together let find() take a view, so a std::string
    // is built only for a new group.
    std::unordered_map<std::string, GroupSlugs, ViewHash, std::equal_to<>> m_groupCache;
    Bytes m_lastGroupText;
    const GroupSlugs *m_lastGroup = nullptr;
    // Answers whether a slug is listed already, while m_groupOrder keeps the order of first
    // appearance that the result shows.
    QSet<Text> m_groupSeen;
    QList<std::pair<Text, Text>> m_groupOrder;
};

}  // namespace

std::optional<QString> extinfTitle(QStringView line) {
    // Needs a name of its own: the title is a view into these bytes until text() decodes it.
    const QByteArray bytes = line.toUtf8();
    const auto title = extinfTitleBytes(bytes);
    if (!title) return std::nullopt;
    return text(*title);
}

// The channels' sliced texts hold references to the shared buffer, so they outlive the parser made
// here.
ParsedPlaylist parseM3u(const QByteArray &utf8, const M3uParseOptions &options) {
    return Parser(utf8, options).run();
}

}  // namespace brevlin
