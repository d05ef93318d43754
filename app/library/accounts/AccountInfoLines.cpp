/*
 * Builds the texts under an account tile as message keys with arguments, leaving translation to
 * whoever shows them. accountInfoLines gives the expiry line first, then a connections line when
 * both numbers can be read.
 */
#include "app/library/accounts/AccountInfoLines.h"


namespace brevlin {

namespace {

// Numbers the local date and drops the time of day, so subtracting two of these counts midnights
// rather than hours.
int64_t localDayNumber(const DateTime &t) {
    const CivilFields f = t.toLocal().fields();
    return daysFromCivil(f.year, unsigned(f.month), unsigned(f.day));
}

std::optional<qint64> wholeNumber(const std::optional<QString> &text) {
    if (!text) return std::nullopt;
    bool ok = false;
    const qint64 value = text->trimmed().toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

}  // namespace

// From 23:30 on 1 March to 00:15 on 2 March is 1, though only 45 minutes pass.
int64_t calendarDaysBetween(const DateTime &now, const DateTime &then) { return localDayNumber(then) - localDayNumber(now); }

std::vector<AccountInfoLine> accountInfoLines(const ServerInfo &info, const DateTime &now,
                                              const std::function<QString(const DateTime &)> &formatDate) {
    std::optional<DateTime> expiry;
    // A missing, blank or unparsable date leaves expiry empty, which is shown as no expiry.
    if (info.expDate && !info.expDate->trimmed().isEmpty()) expiry = DateTime::parseIso(info.expDate->trimmed());
    const QString status = info.status.trimmed().toLower();
    // An empty or "unknown" status is not held against the account; the expiry date then decides
    // alone.
    const bool statusFine = status.isEmpty() || status == QLatin1String("active") || status == QLatin1String("unknown");

    std::vector<AccountInfoLine> lines;
    AccountInfoLine first;
    // An expiry equal to now already counts as expired. A bad status sets the error even when
    // there is no expiry date.
    first.error = !statusFine || (expiry && !expiry->isAfter(now));
    if (!expiry) {
        first.key = QStringLiteral("account_no_expiry");
    } else {
        first.args.insert(QStringLiteral("date"), formatDate(*expiry));
        if (statusFine && expiry->isAfter(now)) {
            // At 22:00 on 10 May, an expiry at 01:00 on 11 May gives 1 and reads as tomorrow,
            // though it is three hours away.
            const int64_t days = calendarDaysBetween(now, *expiry);
            if (days <= 0) {
                first.key = QStringLiteral("account_expires_today");
            } else if (days == 1) {
                first.key = QStringLiteral("account_expires_tomorrow");
            } else {
                first.key = QStringLiteral("account_expires_in");
                first.args.insert(QStringLiteral("days"), QString::number(days));
            }
        } else {
            first.key = QStringLiteral("account_expired_on");
        }
    }
    lines.push_back(std::move(first));

    const auto max = wholeNumber(info.maxConnections);
    const auto active = wholeNumber(info.activeCons);
    // One number without the other would leave a gap in the message, so the line is left out.
    if (max && active)
        lines.push_back({QStringLiteral("account_connections"),
                         {{QStringLiteral("active"), QString::number(*active)}, {QStringLiteral("max"), QString::number(*max)}},
                         false});
    return lines;
}

AccountInfoLine accountInfoLine(const AccountCredentials &credentials) {
    switch (credentials.sourceType) {
    case AccountSourceType::xtream:
        return {QStringLiteral("account_info_xtream"), {{QStringLiteral("username"), credentials.username}}, false};
    case AccountSourceType::m3u: return {QStringLiteral("account_info_m3u"), {}, false};
    case AccountSourceType::stalker:
        return {QStringLiteral("account_info_stalker"), {{QStringLiteral("mac"), credentials.username}}, false};
    }
    return {};
}

}  // namespace brevlin
