#pragma once
// The one time value of the program: microseconds since 1970-01-01T00:00:00Z plus a flag that
// says whether it is shown in UTC or in local time. Calendar fields are computed by the type's
// own proleptic Gregorian arithmetic; local fields use the system time zone's offset at that
// instant. Stored and sent times use toIso(): "2024-03-05T07:08:09.123Z" (UTC) or without the
// "Z" (local); microseconds are appended only when not zero ("...09.123456Z").
//
// QDateTime (milliseconds) is used only at the UI edge: toQDateTime.

#include <QDateTime>
#include <QString>
#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>

namespace brevlin {

struct CivilFields {
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0, microsecond = 0;
    int weekday = 4;  // 1 = Monday .. 7 = Sunday
};

class DateTime {
public:
    static constexpr int64_t kMicrosPerSecond = 1'000'000;
    static constexpr int64_t kMicrosPerDay = 86'400 * kMicrosPerSecond;
    // The representable range: years 0000 to 9999 (enough for every stored time, and it keeps the
    // arithmetic free of overflow for any epoch a source might send).
    static constexpr int64_t kMinMicros = -62'167'219'200LL * kMicrosPerSecond;        // 0000-01-01T00:00:00Z
    static constexpr int64_t kMaxMicros = 253'402'300'799LL * kMicrosPerSecond + 999'999;  // 9999-12-31T23:59:59.999999Z

    DateTime() = default;
    static DateTime fromMicros(int64_t micros, bool isUtc = true) { return DateTime(micros, isUtc); }
    static std::optional<DateTime> fromMicrosChecked(int64_t micros, bool isUtc = true);
    static std::optional<DateTime> fromEpochSeconds(double seconds, bool isUtc = true);
    static DateTime nowUtc();
    static DateTime now();  // local
    // Builds from calendar fields read as UTC (or as local wall time when isUtc is false).
    static std::optional<DateTime> fromFields(const CivilFields &f, bool isUtc = true);

    // ISO 8601: "YYYY-MM-DD", "YYYYMMDD", then optionally "T" or " " with "HH", "HH:MM", "HH:MM:SS",
    // an optional fraction of up to 6 digits (more are truncated), and an optional zone: "Z" or
    // "+HH", "+HHMM", "+HH:MM". Without a zone the text is wall time in UTC when assumeUtc, else
    // local time. Impossible dates and times (month 0, 31 February, hour 25) give none.
    static std::optional<DateTime> parseIso(QStringView text, bool assumeUtc = false);

    int64_t microsSinceEpoch() const { return m_micros; }
    int64_t millisSinceEpoch() const;
    bool isUtc() const { return m_isUtc; }
    DateTime toUtc() const { return DateTime(m_micros, true); }
    DateTime toLocal() const { return DateTime(m_micros, false); }

    CivilFields fields() const;  // in UTC or local time, after the flag
    int year() const { return fields().year; }
    int month() const { return fields().month; }
    int day() const { return fields().day; }
    int hour() const { return fields().hour; }
    int minute() const { return fields().minute; }
    int second() const { return fields().second; }
    int weekday() const { return fields().weekday; }
    // Local offset from UTC, in seconds, at this instant (0 for UTC values).
    int offsetSeconds() const;

    DateTime addMicros(int64_t micros) const { return DateTime(m_micros + micros, m_isUtc); }
    DateTime addSeconds(int64_t seconds) const { return addMicros(seconds * kMicrosPerSecond); }
    DateTime addDays(int64_t days) const { return addMicros(days * kMicrosPerDay); }
    int64_t microsTo(const DateTime &later) const { return later.m_micros - m_micros; }

    QString toIso() const;
    QDateTime toQDateTime() const;

    // Same instant and same flag, as stored values compare.
    bool operator==(const DateTime &) const = default;
    bool isBefore(const DateTime &o) const { return m_micros < o.m_micros; }
    bool isAfter(const DateTime &o) const { return m_micros > o.m_micros; }

private:
    DateTime(int64_t micros, bool isUtc) : m_micros(micros), m_isUtc(isUtc) {}
    int64_t m_micros = 0;
    bool m_isUtc = true;
};

// Days since the epoch of a proleptic Gregorian date, and back.
int64_t daysFromCivil(int year, unsigned month, unsigned day);
void civilFromDays(int64_t days, int &year, unsigned &month, unsigned &day);
bool isValidDate(int year, int month, int day);

DateTime subtractDuration(const DateTime &t, std::chrono::microseconds d);

}  // namespace brevlin
