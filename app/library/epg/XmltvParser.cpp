#include "app/library/epg/XmltvParser.h"

#include "app/core/Gzip.h"

#include <QStringDecoder>
#include <QXmlStreamReader>
#include <algorithm>

namespace brevlin {

namespace {

constexpr qsizetype kChunk = 65536;
constexpr qsizetype kDescriptionLimit = 300;
constexpr int64_t kAssumedLengthSeconds = 30 * 60;

int digitsValue(QStringView s) {
    int v = 0;
    for (QChar c : s) {
        if (c < u'0' || c > u'9') return -1;
        v = v * 10 + (c.unicode() - u'0');
    }
    return v;
}

// Cut to the limit without leaving the first half of a surrogate pair at the end.
QString cutDescription(QString text) {
    if (text.size() <= kDescriptionLimit) return text;
    const qsizetype n = text.at(kDescriptionLimit - 1).isHighSurrogate() ? kDescriptionLimit - 1 : kDescriptionLimit;
    text.truncate(n);
    return text;
}

class Collector {
public:
    Collector(const EpgWindow &window, const std::optional<QSet<QString>> &wanted) : m_window(window), m_wanted(wanted) {}

    void start(const QXmlStreamReader &r) {
        const QStringView name = r.name();
        if (name == u"programme") {
            m_inProgramme = true;
            const auto attrs = r.attributes();
            m_channel = attrs.value(QLatin1String("channel")).toString().trimmed();
            m_start = parseXmltvTime(attrs.value(QLatin1String("start")));
            m_stop = parseXmltvTime(attrs.value(QLatin1String("stop")));
            m_title.reset();
            m_description.reset();
            m_collecting = Field::none;
        } else if (m_inProgramme && (name == u"title" || name == u"desc")) {
            m_collecting = name == u"title" ? Field::title : Field::desc;
            m_buffer.clear();
        }
    }

    void text(QStringView t) {
        if (m_collecting != Field::none) m_buffer += t;
    }

    void end(const QXmlStreamReader &r) {
        const QStringView name = r.name();
        if (m_collecting != Field::none && name == (m_collecting == Field::title ? u"title" : u"desc")) {
            std::optional<QString> &slot = m_collecting == Field::title ? m_title : m_description;
            QString value = m_buffer.trimmed();
            if (!slot && !value.isEmpty()) slot = std::move(value);
            m_collecting = Field::none;
            m_buffer.clear();
        } else if (m_inProgramme && name == u"programme") {
            m_inProgramme = false;
            m_collecting = Field::none;
            retain();
        }
    }

    XmltvChannelTable take() { return std::move(m_table); }

private:
    enum class Field { none, title, desc };

    void retain() {
        if (m_channel.isEmpty() || !m_start) return;
        if (m_wanted && !m_wanted->contains(m_channel.toLower())) return;
        const DateTime until = m_stop ? *m_stop : m_start->addSeconds(kAssumedLengthSeconds);
        if (!until.isAfter(m_window.start) || !m_start->isBefore(m_window.end)) return;
        EpgProgram p;
        p.title = m_title;
        if (m_description) p.description = cutDescription(*m_description);
        p.startTime = m_start;
        p.endTime = m_stop;
        m_table[m_channel].append(std::move(p));
    }

    const EpgWindow &m_window;
    const std::optional<QSet<QString>> &m_wanted;
    XmltvChannelTable m_table;
    bool m_inProgramme = false;
    QString m_channel;
    std::optional<DateTime> m_start, m_stop;
    std::optional<QString> m_title, m_description;
    Field m_collecting = Field::none;
    QString m_buffer;
};

// Feeds decoded text to the reader and the reader's events to the collector; remembers the
// first fault.
class Pipeline {
public:
    Pipeline(const XmltvParseJob &job) : m_limit(job.byteLimit), m_collector(job.window, job.wantedIds) {}

    bool feed(QByteArrayView bytes) {
        m_total += bytes.size();
        if (m_total > m_limit) return fail(QStringLiteral("Data is over %1 bytes").arg(m_limit));
        m_reader.addData(m_decoder(bytes));
        return drain();
    }

    void finish() {
        if (m_error) return;
        if (!m_sawEnd) fail(m_reader.hasError() ? m_reader.errorString() : QStringLiteral("Document ended early"));
    }

    bool fail(QString why) {
        if (!m_error) m_error = std::move(why);
        return false;
    }

    XmltvParseResult result() {
        XmltvParseResult r{m_collector.take(), m_error};
        for (auto &list : r.channels)
            std::stable_sort(list.begin(), list.end(), [](const EpgProgram &a, const EpgProgram &b) {
                return a.startTime->isBefore(*b.startTime);
            });
        return r;
    }

private:
    bool drain() {
        while (!m_reader.atEnd()) {
            switch (m_reader.readNext()) {
            case QXmlStreamReader::DTD:
                // Declared entities are where expansion attacks live; XMLTV needs none.
                if (!m_reader.entityDeclarations().isEmpty())
                    return fail(QStringLiteral("Document declares entities"));
                break;
            case QXmlStreamReader::StartElement:
                m_collector.start(m_reader);
                break;
            case QXmlStreamReader::EndElement:
                m_collector.end(m_reader);
                break;
            case QXmlStreamReader::Characters:
                m_collector.text(m_reader.text());
                break;
            case QXmlStreamReader::EndDocument:
                m_sawEnd = true;
                return false;
            default:
                break;
            }
        }
        if (m_reader.hasError() && m_reader.error() != QXmlStreamReader::PrematureEndOfDocumentError)
            return fail(m_reader.errorString());
        return true;
    }

    qint64 m_limit;
    qint64 m_total = 0;
    QStringDecoder m_decoder{QStringDecoder::Utf8};
    QXmlStreamReader m_reader;
    Collector m_collector;
    bool m_sawEnd = false;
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
    const QStringView t = text.trimmed();
    if (t.size() < 14) return std::nullopt;
    CivilFields f;
    const int parts[6][2] = {{0, 4}, {4, 2}, {6, 2}, {8, 2}, {10, 2}, {12, 2}};
    int values[6];
    for (int i = 0; i < 6; ++i)
        if ((values[i] = digitsValue(t.sliced(parts[i][0], parts[i][1]))) < 0) return std::nullopt;
    f.year = values[0];
    f.month = values[1];
    f.day = values[2];
    f.hour = values[3];
    f.minute = values[4];
    f.second = values[5];
    auto at = DateTime::fromFields(f, true);
    if (!at) return std::nullopt;

    // "+HHMM" or "+HH:MM"; anything else (none, "Z", a zone name) leaves the time in UTC.
    const QStringView zone = t.sliced(14).trimmed();
    const bool colon = zone.size() == 6 && zone[3] == u':';
    if ((zone.size() == 5 || colon) && (zone[0] == u'+' || zone[0] == u'-')) {
        const int hours = digitsValue(zone.sliced(1, 2));
        const int minutes = digitsValue(zone.sliced(colon ? 4 : 3, 2));
        if (hours >= 0 && minutes >= 0) {
            const int64_t offset = (hours * 3600LL + minutes * 60LL) * (zone[0] == u'-' ? -1 : 1);
            return at->addSeconds(-offset);
        }
    }
    return at;
}

}  // namespace brevlin
