#include "app/library/epg/XmltvParser.h"

#include "app/core/Gzip.h"
#include "app/library/epg/HtmlEntities.h"
#include "app/library/epg/XmlFeedGuard.h"

#include <QStringDecoder>
#include <algorithm>
#include <cstring>
#include <expat.h>
#include <string>
#include <string_view>

namespace brevlin {

namespace {

constexpr qsizetype kChunk = 65536;
constexpr qsizetype kDescriptionLimit = 300;
constexpr qsizetype kTitleLimit = 1024;
constexpr int kMaxDepth = 64;  // XMLTV needs a handful of levels
constexpr int64_t kAssumedLengthSeconds = 30 * 60;

int digitsValue(std::string_view s) {
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

std::string_view trimmedView(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// Zone names that guides write after the time, as minutes east of UTC. The ambiguous "IST" and the
// like are left out: an unknown name reads as UTC.
std::optional<int> zoneNameMinutes(std::string_view name) {
    static constexpr std::pair<std::string_view, int> kZones[] = {
        {"UTC", 0},     {"UT", 0},      {"GMT", 0},    {"Z", 0},        {"WET", 0},      {"WEST", 60},
        {"BST", 60},    {"CET", 60},    {"MET", 60},   {"CEST", 120},   {"MEST", 120},   {"EET", 120},
        {"EEST", 180},  {"MSK", 180},   {"EST", -300}, {"EDT", -240},   {"CST", -360},   {"CDT", -300},
        {"MST", -420},  {"MDT", -360},  {"PST", -480}, {"PDT", -420},   {"AKST", -540},  {"AKDT", -480},
        {"HST", -600},  {"AST", -240},  {"ADT", -180}, {"NZST", 720},   {"NZDT", 780},   {"AEST", 600},
        {"AEDT", 660},  {"ACST", 570},  {"ACDT", 630}, {"AWST", 480},   {"JST", 540},    {"KST", 540},
    };
    for (const auto &[zone, minutes] : kZones)
        if (name.size() == zone.size() && std::equal(name.begin(), name.end(), zone.begin(), [](char a, char b) {
                return (a >= 'a' && a <= 'z' ? char(a - 32) : a) == b;
            }))
            return minutes;
    return std::nullopt;
}

// Minutes east of UTC for "+HHMM", "+HH:MM" or "+HH" (or "-").
std::optional<int> zoneOffsetMinutes(std::string_view zone) {
    if (zone.size() < 3 || (zone[0] != '+' && zone[0] != '-')) return std::nullopt;
    const int hours = digitsValue(zone.substr(1, 2));
    int minutes = 0;
    if (zone.size() == 5) minutes = digitsValue(zone.substr(3, 2));
    else if (zone.size() == 6 && zone[3] == ':') minutes = digitsValue(zone.substr(4, 2));
    else if (zone.size() != 3) return std::nullopt;
    if (hours < 0 || minutes < 0) return std::nullopt;
    return (hours * 60 + minutes) * (zone[0] == '-' ? -1 : 1);
}

std::optional<DateTime> parseTime(std::string_view text) {
    const std::string_view t = trimmedView(text);
    size_t digits = 0;
    while (digits < t.size() && t[digits] >= '0' && t[digits] <= '9') ++digits;
    if (digits >= 14) {
        digits = 14;  // whatever follows the full form is its zone
    } else if (digits == 8 || digits == 10 || digits == 12) {
        // A shorter form stands alone or before a blank or an offset.
        if (digits < t.size() && t[digits] != ' ' && t[digits] != '\t' && t[digits] != '+' && t[digits] != '-')
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    CivilFields f;
    f.year = digitsValue(t.substr(0, 4));
    f.month = digitsValue(t.substr(4, 2));
    f.day = digitsValue(t.substr(6, 2));
    if (digits >= 10) f.hour = digitsValue(t.substr(8, 2));
    if (digits >= 12) f.minute = digitsValue(t.substr(10, 2));
    if (digits >= 14) f.second = digitsValue(t.substr(12, 2));
    auto at = DateTime::fromFields(f, true);
    if (!at) return std::nullopt;
    const std::string_view zone = trimmedView(t.substr(digits));
    const std::optional<int> east = zone.empty() ? std::optional<int>(0) : zone[0] == '+' || zone[0] == '-' ? zoneOffsetMinutes(zone)
                                                                                                          : zoneNameMinutes(zone);
    return at->addSeconds(-int64_t(east.value_or(0)) * 60);
}

// Cut to the limit without leaving the first half of a surrogate pair at the end.
QString cutText(QString text, qsizetype limit) {
    if (text.size() <= limit) return text;
    const qsizetype n = text.at(limit - 1).isHighSurrogate() ? limit - 1 : limit;
    text.truncate(n);
    return text;
}

bool isAsciiBlank(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

// The text of one title or description while it is read: leading blanks skipped, one code unit
// more than the limit kept, and whether anything but blanks came after them. Gives what trimming
// the whole text and then cutting it to the limit would give.
class CappedText {
public:
    void start(qsizetype limit) {
        m_limit = limit;
        m_keep = limit + 1;
        m_text.clear();
        m_more = false;
    }
    void append(std::string_view bytes) {
        if (m_more) return;
        if (m_text.size() >= m_keep) {
            m_more = !isAsciiBlank(bytes) && !QString::fromUtf8(bytes.data(), qsizetype(bytes.size())).trimmed().isEmpty();
            return;
        }
        QString piece = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
        QStringView rest(piece);
        if (m_text.isEmpty())
            while (!rest.isEmpty() && rest.front().isSpace()) rest = rest.sliced(1);
        const qsizetype room = m_keep - m_text.size();
        m_text += rest.left(room);
        if (rest.size() > room) m_more = !rest.sliced(room).trimmed().isEmpty();
    }
    QString take() { return cutText(m_more ? std::move(m_text) : m_text.trimmed(), m_limit); }

private:
    qsizetype m_limit = 0, m_keep = 0;
    QString m_text;
    bool m_more = false;
};

const char *attribute(const XML_Char **attrs, const char *name) {
    for (; attrs[0]; attrs += 2)
        if (std::strcmp(attrs[0], name) == 0) return attrs[1];
    return nullptr;
}

class Collector {
public:
    Collector(const EpgWindow &window, const std::optional<QSet<QString>> &wanted) : m_window(window), m_wanted(wanted) {}

    void start(const char *name, const XML_Char **attrs) {
        if (std::strcmp(name, "programme") == 0) {
            m_inProgramme = true;
            const char *channel = attribute(attrs, "channel");
            // Guides list a channel's programmes together: its id is decoded once per run.
            if (!channel) {
                m_channel.clear();
                m_channelBytes.clear();
            } else if (std::strcmp(m_channelBytes.c_str(), channel) != 0) {
                m_channelBytes = channel;
                m_channel = QString::fromUtf8(channel).trimmed();
                m_channelWanted = !m_wanted || m_wanted->contains(m_channel.toLower());
            }
            const char *start = attribute(attrs, "start"), *stop = attribute(attrs, "stop");
            m_start = start ? parseTime(start) : std::nullopt;
            m_stop = stop ? parseTime(stop) : std::nullopt;
            m_title.reset();
            m_description.reset();
            m_collecting = Field::none;
            m_retainable = isRetainable();
        } else if (m_inProgramme && m_retainable && (std::strcmp(name, "title") == 0 || std::strcmp(name, "desc") == 0)) {
            m_collecting = name[0] == 't' ? Field::title : Field::desc;
            m_text.start(m_collecting == Field::title ? kTitleLimit : kDescriptionLimit);
        }
    }

    void text(std::string_view t) {
        if (m_collecting != Field::none) m_text.append(t);
    }

    void end(const char *name) {
        if (m_collecting != Field::none && std::strcmp(name, m_collecting == Field::title ? "title" : "desc") == 0) {
            std::optional<QString> &slot = m_collecting == Field::title ? m_title : m_description;
            QString value = m_text.take();
            if (!slot && !value.isEmpty()) slot = std::move(value);
            m_collecting = Field::none;
        } else if (m_inProgramme && std::strcmp(name, "programme") == 0) {
            m_inProgramme = false;
            m_collecting = Field::none;
            retain();
        }
    }

    XmltvChannelTable take() { return std::move(m_table); }

private:
    enum class Field { none, title, desc };

    // Known from the start tag alone, so the text of a programme that is not kept is never collected.
    bool isRetainable() const {
        if (m_channel.isEmpty() || !m_start || !m_channelWanted) return false;
        const DateTime until = m_stop ? *m_stop : m_start->addSeconds(kAssumedLengthSeconds);
        return until.isAfter(m_window.start) && m_start->isBefore(m_window.end);
    }

    void retain() {
        if (!m_retainable) return;
        EpgProgram p;
        p.title = m_title;
        p.description = m_description;
        p.startTime = m_start;
        p.endTime = m_stop;
        m_table[m_channel].append(std::move(p));
    }

    const EpgWindow &m_window;
    const std::optional<QSet<QString>> &m_wanted;
    XmltvChannelTable m_table;
    bool m_inProgramme = false;
    bool m_retainable = false;
    QString m_channel;
    std::string m_channelBytes;  // the channel attribute as written, for the run cache
    bool m_channelWanted = false;
    std::optional<DateTime> m_start, m_stop;
    std::optional<QString> m_title, m_description;
    Field m_collecting = Field::none;
    CappedText m_text;
};

// A single-byte encoding that expat does not know itself (windows-1252, ISO-8859-15, ...), as
// its table of characters. Multi-byte encodings are not offered: their bytes over 127 then fail.
int singleByteEncoding(void *, const XML_Char *name, XML_Encoding *info) {
    QStringDecoder probe(name);
    if (!probe.isValid()) return XML_STATUS_ERROR;
    for (int b = 0; b < 256; ++b) {
        QStringDecoder decoder(name, QStringDecoder::Flag::Stateless);
        const char byte = char(b);
        const QString c = decoder(QByteArrayView(&byte, 1));
        info->map[b] = c.size() == 1 && !decoder.hasError() && c[0] != QChar::ReplacementCharacter ? c[0].unicode() : -1;
        if (b < 128 && info->map[b] != b) return XML_STATUS_ERROR;
    }
    info->data = nullptr;
    info->convert = nullptr;
    info->release = nullptr;
    return XML_STATUS_OK;
}

// Feeds the guarded bytes to expat and expat's events to the collector; remembers the first fault.
class Pipeline {
public:
    explicit Pipeline(const XmltvParseJob &job)
        : m_limit(job.byteLimit),
          m_parser(XML_ParserCreate(nullptr)),
          m_collector(job.window, job.wantedIds) {
        XML_SetUserData(m_parser, this);
        XML_SetElementHandler(m_parser, &Pipeline::onStart, &Pipeline::onEnd);
        XML_SetCharacterDataHandler(m_parser, &Pipeline::onText);
        XML_SetEntityDeclHandler(m_parser, &Pipeline::onEntityDecl);
        XML_SetSkippedEntityHandler(m_parser, &Pipeline::onSkippedEntity);
        XML_SetUnknownEncodingHandler(m_parser, &singleByteEncoding, nullptr);
        // As if the guide named an external DTD that is never read: an undeclared reference is
        // then skipped (and read by its HTML name) instead of ending the document. Nothing outside
        // the bytes is ever loaded: no external entity handler is set.
        XML_UseForeignDTD(m_parser, XML_TRUE);
        XML_SetParamEntityParsing(m_parser, XML_PARAM_ENTITY_PARSING_NEVER);
    }
    ~Pipeline() { XML_ParserFree(m_parser); }
    Pipeline(const Pipeline &) = delete;
    Pipeline &operator=(const Pipeline &) = delete;

    bool feed(QByteArrayView bytes) {
        if (m_error || m_done) return false;
        m_total += bytes.size();
        if (m_total > m_limit) return fail(QStringLiteral("Data is over %1 bytes").arg(m_limit));
        if (m_guard) return push(bytes);
        // Whether the guard repairs UTF-8 waits for the end of the XML declaration, which a long
        // declaration or a short first gzip member leaves for a later piece.
        if (!m_head.isEmpty()) m_head.append(bytes);
        const QByteArrayView head = m_head.isEmpty() ? bytes : QByteArrayView(m_head);
        const std::optional<bool> utf8 = headVerdict(head);
        if (!utf8 && head.size() <= XmlFeedGuard::kMaxToken) {
            if (m_head.isEmpty()) m_head = bytes.toByteArray();
            return true;
        }
        return startGuard(utf8.value_or(true), head);
    }

    void finish() {
        if (m_error || m_done) return;
        if (!m_guard && !startGuard(declaresUtf8(m_head).value_or(true), m_head)) return;
        if (!m_guard->finish()) return;
        parse({}, true);
    }

    bool fail(QString why) {
        if (!m_error) m_error = std::move(why);
        return false;
    }

    XmltvParseResult result() {
        XmltvParseResult r{m_collector.take(), m_error, m_headScanned + (m_guard ? m_guard->scanned() : 0)};
        for (auto &list : r.channels)
            std::stable_sort(list.begin(), list.end(), [](const EpgProgram &a, const EpgProgram &b) {
                return a.startTime->isBefore(*b.startTime);
            });
        return r;
    }

private:
    // declaresUtf8() of the head, which grows by a piece at a time. Once the head is seen to open
    // a declaration, only the end of it, in the bytes not yet searched, can change the answer.
    std::optional<bool> headVerdict(QByteArrayView head) {
        constexpr qsizetype kOpening = 9;  // a byte-order mark, "<?xml" and a blank
        if (m_headSearched > kOpening) {
            const qsizetype from = m_headSearched - 1;  // a "?>" may straddle the pieces
            m_headScanned += head.size() - from;
            m_headSearched = head.size();
            if (!head.sliced(from).contains("?>")) return std::nullopt;
        }
        m_headScanned += head.size();
        m_headSearched = head.size();
        return declaresUtf8(head);
    }
    bool startGuard(bool utf8, QByteArrayView head) {
        m_guard.emplace([this](QByteArrayView b) { return parse(b, false); }, utf8);
        const bool ok = push(head);
        m_head = QByteArray();
        return ok;
    }
    bool push(QByteArrayView bytes) {
        if (m_guard->push(bytes)) return true;
        if (m_guard->error()) fail(QString::fromLatin1(*m_guard->error()));
        return false;
    }

    bool parse(QByteArrayView bytes, bool last) {
        if (m_error || m_done) return false;
        if (XML_Parse(m_parser, bytes.data(), int(bytes.size()), last) == XML_STATUS_OK) return true;
        if (m_done) return false;
        return fail(QString::fromUtf8(XML_ErrorString(XML_GetErrorCode(m_parser))) +
                    QStringLiteral(" (line %1)").arg(XML_GetCurrentLineNumber(m_parser)));
    }

    // Ends the read from inside a handler; expat then returns from XML_Parse.
    void stop(QString why) {
        fail(std::move(why));
        XML_StopParser(m_parser, XML_FALSE);
    }

    static void onStart(void *self, const XML_Char *name, const XML_Char **attrs) {
        auto *p = static_cast<Pipeline *>(self);
        if (++p->m_depth > kMaxDepth) return p->stop(QStringLiteral("Elements nest over %1 deep").arg(kMaxDepth));
        p->m_collector.start(name, attrs);
    }
    static void onEnd(void *self, const XML_Char *name) {
        auto *p = static_cast<Pipeline *>(self);
        p->m_collector.end(name);
        // The guide ends with its root element; whatever a server sends after it is not read.
        if (--p->m_depth == 0) {
            p->m_done = true;
            XML_StopParser(p->m_parser, XML_FALSE);
        }
    }
    static void onText(void *self, const XML_Char *text, int length) {
        static_cast<Pipeline *>(self)->m_collector.text(std::string_view(text, size_t(length)));
    }
    // Declared entities are where expansion attacks live; XMLTV needs none.
    static void onEntityDecl(void *self, const XML_Char *, int, const XML_Char *, int, const XML_Char *, const XML_Char *,
                             const XML_Char *, const XML_Char *) {
        static_cast<Pipeline *>(self)->stop(QStringLiteral("Document declares entities"));
    }
    static void onSkippedEntity(void *self, const XML_Char *name, int isParameter) {
        if (isParameter) return;
        const auto c = htmlEntityCharacter(name);
        if (!c) return;
        const QByteArray utf8 = QString::fromUcs4(&*c, 1).toUtf8();
        static_cast<Pipeline *>(self)->m_collector.text(std::string_view(utf8.constData(), size_t(utf8.size())));
    }

    qint64 m_limit;
    qint64 m_total = 0;
    XML_Parser m_parser;
    QByteArray m_head;  // the first bytes, until the guard knows the encoding
    qsizetype m_headSearched = 0;  // how much of the head was searched for the declaration's end
    qint64 m_headScanned = 0;
    std::optional<XmlFeedGuard> m_guard;
    Collector m_collector;
    int m_depth = 0;
    bool m_done = false;
    std::optional<QString> m_error;
};

}  // namespace

XmltvParseResult parseXmltv(const XmltvParseJob &job) {
    Pipeline pipeline(job);
    const QByteArrayView bytes(job.bytes);
    if (job.gzip) {
        struct Stop {};
        try {
            GzipInflater inflater([&](QByteArrayView chunk) {
                if (!pipeline.feed(chunk)) throw Stop{};
            });
            for (qsizetype at = 0; at < bytes.size(); at += kChunk)
                inflater.feed(bytes.sliced(at, std::min(kChunk, bytes.size() - at)));
            inflater.finish();
        } catch (const Stop &) {
        } catch (const FormatError &e) {
            pipeline.fail(QString::fromUtf8(e.what()));
        }
    } else {
        for (qsizetype at = 0; at < bytes.size(); at += kChunk)
            if (!pipeline.feed(bytes.sliced(at, std::min(kChunk, bytes.size() - at)))) break;
    }
    pipeline.finish();
    return pipeline.result();
}

std::optional<DateTime> parseXmltvTime(QStringView text) {
    const QByteArray bytes = text.toUtf8();
    return parseTime(std::string_view(bytes.constData(), size_t(bytes.size())));
}

}  // namespace brevlin
