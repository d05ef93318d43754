#pragma once
// Small XMLTV documents for the guide tests, with times relative to a fixed "now".

#include "app/core/DateTime.h"

#include <QByteArray>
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

inline QByteArray xmltvDocument(const QByteArray &programmes, const QByteArray &prolog = {}) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + prolog + "<tv generator-info-name=\"test\">\n"
           "<channel id=\"One\"><display-name>One</display-name></channel>\n" + programmes + "</tv>\n";
}

}  // namespace brevlin::test
