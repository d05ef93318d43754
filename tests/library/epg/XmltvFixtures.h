#pragma once
// Small XMLTV documents for the guide tests, with times relative to a fixed "now".

#include "app/core/DateTime.h"

#include <QByteArray>
#include <QSet>
#include <QString>

namespace brevlin::test {

// 2024-03-05 12:00:00 UTC.
inline DateTime xmltvNow() { return DateTime::fromMicros(1'709'640'000LL * DateTime::kMicrosPerSecond); }

// "YYYYMMDDhhmmss +0000" of now plus `minutes`.
inline QByteArray xmltvStamp(int64_t minutes) {
    const CivilFields f = xmltvNow().addSeconds(minutes * 60).fields();
    return QString::asprintf("%04d%02d%02d%02d%02d%02d +0000", f.year, f.month, f.day, f.hour, f.minute, f.second).toLatin1();
}

// One programme; stopMinutes < -100000 leaves the stop out.
inline QByteArray xmltvProgramme(const QByteArray &channel, int64_t startMinutes, int64_t stopMinutes, const QByteArray &inner) {
    QByteArray p = "<programme start=\"" + xmltvStamp(startMinutes) + "\"";
    if (stopMinutes > -100000) p += " stop=\"" + xmltvStamp(stopMinutes) + "\"";
    return p + " channel=\"" + channel + "\">" + inner + "</programme>\n";
}

inline constexpr int64_t kNoStop = -1'000'000;

// A guide with a <channel> entry for every channel its programmes name.
inline QByteArray xmltvDocument(const QByteArray &programmes, const QByteArray &prolog = {}) {
    QByteArray channels;
    QSet<QByteArray> declared;
    for (qsizetype at = programmes.indexOf("channel=\""); at >= 0; at = programmes.indexOf("channel=\"", at + 1)) {
        const qsizetype from = at + 9, to = programmes.indexOf('"', from);
        const QByteArray id = programmes.mid(from, to - from).trimmed();
        if (id.isEmpty() || declared.contains(id)) continue;
        declared.insert(id);
        channels += "<channel id=\"" + id + "\"><display-name>" + id + "</display-name></channel>\n";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + prolog + "<tv generator-info-name=\"test\">\n" + channels +
           programmes + "</tv>\n";
}

}  // namespace brevlin::test
