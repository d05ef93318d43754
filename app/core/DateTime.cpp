/*
 * Converts between microseconds since 1970-01-01 UTC and calendar fields, and reads and writes ISO
 * date text. A value is an instant plus a flag that picks UTC or the system time zone for its
 * fields. Parsing collects fields and hands them to fromFields, so both share one range check and
 * return nothing on bad input. In the other direction, fields() adds the zone's offset and splits
 * days from time of day by floor division, which keeps instants before 1970 right.
 */
#include "app/core/DateTime.h"

#include <QTimeZone>
#include <chrono>
#include <cmath>

namespace brevlin {

// Howard Hinnant's civil calendar algorithms.
int64_t daysFromCivil(int y, unsigned m, unsigned d) {
    // Years are counted from 1 March, which puts the leap day last; January and February belong to
    // the year before.
    y -= m <= 2;
    // An era is 400 years, or 146097 days. Taking off 399 first makes the division round down:
    // year -1 falls in era -1, not 0.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Days before the month, counted from March: April is month 1 and gives 155 / 5 = 31.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the day count from 0000-03-01 to 1970-01-01, so that 1970-01-01 comes out as 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civilFromDays(int64_t z, int &year, unsigned &month, unsigned &day) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Leap days are taken off before dividing by 365. Day 1460 is a 29 February: 1459 / 365 keeps
    // it in year 3, where 1460 / 365 would give year 4.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Inverse of the month formula in daysFromCivil: day 31 gives 157 / 153 = 1, and the next line
    // gives day 1, hence 1 April.
    const unsigned mp = (5 * doy + 2) / 153;
    day = doy - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = static_cast<int>(y + (month <= 2));
}

bool isValidDate(int year, int month, int day) {
    if (year < 0 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The month was range-checked above, so the index stays inside the table.
    return day <= days[month - 1] + (month == 2 && leap ? 1 : 0);
}

namespace {

int localOffsetAt(int64_t micros) {
    // Rounds down to a millisecond before 1970 too: -1 gives -1, where plain division would give
    // 0.
    const qint64 ms = micros >= 0 ? micros / 1000 : -((-micros + 999) / 1000);
    return QTimeZone::systemTimeZone().offsetFromUtc(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC));
}

int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

bool digits(QStringView s, qsizetype pos, int count, int &out) {
    if (pos + count > s.size()) return false;
    int v = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = s[pos + i];
        // Compares with '0' to '9' because QChar::isDigit also accepts digits of other scripts;
        // out is written only on success.
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c.unicode() - '0');
    }
    out = v;
    return true;
}

}  // namespace

std::optional<DateTime> DateTime::fromMicrosChecked(int64_t micros, bool isUtc) {
    if (micros < kMinMicros || micros > kMaxMicros) return std::nullopt;
    return DateTime(micros, isUtc);
}

std::optional<DateTime> DateTime::fromEpochSeconds(double seconds, bool isUtc) {
    if (!std::isfinite(seconds)) return std::nullopt;
    const double micros = std::floor(seconds * 1e6);
    // The range is tested while the value is still a double, since casting one that does not fit
    // an int64_t is undefined.
    if (micros < double(kMinMicros) || micros > double(kMaxMicros)) return std::nullopt;
    return DateTime(static_cast<int64_t>(micros), isUtc);
}

DateTime DateTime::nowUtc() {
    using namespace std::chrono;
    return DateTime(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count(), true);
}

DateTime DateTime::now() { return nowUtc().toLocal(); }

std::optional<DateTime> DateTime::fromFields(const CivilFields &f, bool isUtc) {
    if (!isValidDate(f.year, f.month, f.day) || f.hour < 0 || f.hour > 23 || f.minute < 0 || f.minute > 59 ||
        f.second < 0 || f.second > 59 || f.microsecond < 0 || f.microsecond > 999'999)
        return std::nullopt;
    const int64_t wall = daysFromCivil(f.year, unsigned(f.month), unsigned(f.day)) * kMicrosPerDay +
                         (int64_t(f.hour) * 3600 + f.minute * 60 + f.second) * kMicrosPerSecond + f.microsecond;
    if (isUtc) return DateTime(wall, true);
    // Local wall time: find the instant whose local offset maps to this wall time (second pass
    // settles times next to a change of offset).
    int64_t guess = wall - int64_t(localOffsetAt(wall)) * kMicrosPerSecond;
    // The first guess used the offset at the wall time read as UTC, which can be hours off; this
    // pass uses the offset at the guessed instant. At +2 hours, 12:00 becomes 10:00 UTC.
    guess = wall - int64_t(localOffsetAt(guess)) * kMicrosPerSecond;
    return DateTime(guess, false);
}

int64_t DateTime::millisSinceEpoch() const { return floorDiv(m_micros, 1000); }

int DateTime::offsetSeconds() const { return m_isUtc ? 0 : localOffsetAt(m_micros); }

CivilFields DateTime::fields() const {
    const int64_t wall = m_micros + int64_t(offsetSeconds()) * kMicrosPerSecond;
    const int64_t days = floorDiv(wall, kMicrosPerDay);
    // Floor division leaves this between 0 and one day less a microsecond, so no time field below
    // turns negative.
    int64_t rest = wall - days * kMicrosPerDay;
    CivilFields f;
    unsigned m = 1, d = 1;
    civilFromDays(days, f.year, m, d);
    f.month = int(m);
    f.day = int(d);
    f.hour = int(rest / (3600 * kMicrosPerSecond));
    rest %= 3600 * kMicrosPerSecond;
    f.minute = int(rest / (60 * kMicrosPerSecond));
    rest %= 60 * kMicrosPerSecond;
    f.second = int(rest / kMicrosPerSecond);
    f.microsecond = int(rest % kMicrosPerSecond);
    // Monday is 1 and Sunday 7. Day 0 gives 10 % 7 + 1 = 4, Thursday; day -1 gives 9 % 7 + 1 = 3,
    // Wednesday.
    f.weekday = int(((days % 7) + 7 + 3) % 7) + 1;  // 1970-01-01 was a Thursday
    return f;
}

QString DateTime::toIso() const {
    const CivilFields f = fields();
    QString s = QStringLiteral("%1-%2-%3T%4:%5:%6.%7")
                    .arg(f.year, 4, 10, QChar('0'))
                    .arg(f.month, 2, 10, QChar('0'))
                    .arg(f.day, 2, 10, QChar('0'))
                    .arg(f.hour, 2, 10, QChar('0'))
                    .arg(f.minute, 2, 10, QChar('0'))
                    .arg(f.second, 2, 10, QChar('0'))
                    .arg(f.microsecond / 1000, 3, 10, QChar('0'));
    // 5000 microseconds end in ".005" and 5001 in ".005001".
    if (f.microsecond % 1000) s += QStringLiteral("%1").arg(f.microsecond % 1000, 3, 10, QChar('0'));
    if (m_isUtc) s += 'Z';
    return s;
}

// QDateTime holds milliseconds, so finer digits are dropped, rounding down.
QDateTime DateTime::toQDateTime() const {
    const auto dt = QDateTime::fromMSecsSinceEpoch(millisSinceEpoch(), Qt::UTC);
    return m_isUtc ? dt : dt.toLocalTime();
}

std::optional<DateTime> DateTime::parseIso(QStringView text, bool assumeUtc) {
    const QStringView s = text.trimmed();
    CivilFields f;
    qsizetype p = 0;
    if (!digits(s, 0, 4, f.year)) return std::nullopt;
    p = 4;
    if (p < s.size() && s[p] == '-') {
        if (!digits(s, 5, 2, f.month) || s.size() < 8 || s[7] != '-' || !digits(s, 8, 2, f.day)) return std::nullopt;
        p = 10;
    } else {
        if (!digits(s, 4, 2, f.month) || !digits(s, 6, 2, f.day)) return std::nullopt;
        p = 8;
    }
    std::optional<int> offsetSeconds;
    if (p < s.size() && (s[p] == 'T' || s[p] == 't' || s[p] == ' ')) {
        ++p;
        if (!digits(s, p, 2, f.hour)) return std::nullopt;
        p += 2;
        // The character after the hour settles the style for the rest of the time: "12:30:45" and
        // "123045" parse, while "12:3045" stops after the minute and fails the final length check.
        const bool colons = p < s.size() && s[p] == ':';
        auto next = [&](int &out) {
            if (colons) {
                if (p >= s.size() || s[p] != ':') return false;
                if (!digits(s, p + 1, 2, out)) return false;
                p += 3;
                return true;
            }
            if (!digits(s, p, 2, out)) return false;
            p += 2;
            return true;
        };
        if (p < s.size() && (colons || s[p].isDigit())) {
            if (!next(f.minute)) return std::nullopt;
            if (p < s.size() && (colons ? s[p] == ':' : s[p].isDigit())) {
                if (!next(f.second)) return std::nullopt;
                if (p < s.size() && (s[p] == '.' || s[p] == ',')) {
                    ++p;
                    int n = 0, micros = 0;
                    while (p < s.size() && s[p].isDigit()) {
                        // Digits past the sixth are read but dropped, without rounding.
                        if (n < 6) micros = micros * 10 + (s[p].unicode() - '0');
                        ++n;
                        ++p;
                    }
                    if (n == 0) return std::nullopt;
                    // Scales a short fraction up to microseconds: ".5" becomes 500000.
                    for (int i = n; i < 6; ++i) micros *= 10;
                    f.microsecond = micros;
                }
            }
        }
        if (p < s.size()) {
            if (s[p] == 'Z' || s[p] == 'z') {
                offsetSeconds = 0;
                ++p;
            } else if (s[p] == '+' || s[p] == '-') {
                const int sign = s[p] == '-' ? -1 : 1;
                int hh = 0, mm = 0;
                if (!digits(s, p + 1, 2, hh)) return std::nullopt;
                p += 3;
                if (p < s.size() && s[p] == ':') ++p;
                if (p < s.size()) {
                    if (!digits(s, p, 2, mm)) return std::nullopt;
                    p += 2;
                }
                if (hh > 23 || mm > 59) return std::nullopt;
                offsetSeconds = sign * (hh * 3600 + mm * 60);
            }
        }
    }
    // Text left over after the last part recognised rejects the whole input.
    if (p != s.size()) return std::nullopt;
    if (offsetSeconds) {
        auto utc = fromFields(f, true);
        if (!utc) return std::nullopt;
        // The fields were read as if UTC, so the offset is taken off: 12:00+02:00 becomes 10:00
        // UTC. The result is flagged UTC whatever assumeUtc says.
        return DateTime(utc->m_micros - int64_t(*offsetSeconds) * kMicrosPerSecond, true);
    }
    return fromFields(f, assumeUtc);
}

DateTime subtractDuration(const DateTime &t, std::chrono::microseconds d) { return t.addMicros(-d.count()); }

}  // namespace brevlin
