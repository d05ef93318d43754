/*
 * Decides whether an account's line deserves a message and offers it at most once a day. The
 * request coroutine loads the panel information, turns status and expiry into a notice, asks the
 * store whether today's was shown, and only then calls the screen's callback. The free functions
 * hold the rules and the texts' keys, and keep no state.
 */
#include "app/browse/LineNotice.h"

#include <QDate>

namespace brevlin {

bool isAccountStatusOk(const QString &status) {
    const QString s = status.trimmed().toLower();
    return s.isEmpty() || s == QLatin1String("active") || s == QLatin1String("unknown");
}

std::optional<DateTime> accountExpiryDate(const std::optional<QString> &text) {
    if (!text) return std::nullopt;
    const QString t = text->trimmed();
    if (t.isEmpty()) return std::nullopt;
    bool isNumber = false;
    // A number is tried first, so digits alone are epoch seconds: "20250101" becomes a day in
    // August 1970, while "2025-01-01" fails here and goes on to the ISO parser.
    const qint64 seconds = t.toLongLong(&isNumber);
    if (isNumber) {
        const auto at = DateTime::fromEpochSeconds(double(seconds));
        return at ? std::optional(at->toLocal()) : std::nullopt;
    }
    const auto at = DateTime::parseIso(t);
    return at ? std::optional(at->toLocal()) : std::nullopt;
}

int daysBetween(const DateTime &a, const DateTime &b) {
    const auto fa = a.toLocal().fields(), fb = b.toLocal().fields();
    // Only dates count, not hours: from 23:50 to 00:10 the next day is 1. The result is negative
    // when b lies on an earlier date.
    return int(QDate(fa.year, fa.month, fa.day).daysTo(QDate(fb.year, fb.month, fb.day)));
}

// A bad status wins over any date, and an expiry equal to now is already expired. With now on the
// 10th at 20:00, an expiry at 23:00 gives today, the 11th at 01:00 gives 1 day, the 17th gives 7,
// and the 18th gives no notice.
std::optional<LineNotice> lineNoticeFromServerInfo(const ServerInfo &info, const DateTime &now) {
    if (!isAccountStatusOk(info.status)) return LineNotice{LineNoticeKind::expired, 0};
    const auto expiry = accountExpiryDate(info.expDate);
    if (!expiry) return std::nullopt;
    if (!expiry->isAfter(now)) return LineNotice{LineNoticeKind::expired, 0};
    const int d = daysBetween(now, *expiry);
    if (d < 1) return LineNotice{LineNoticeKind::expiresToday, 0};
    if (d < 8) return LineNotice{LineNoticeKind::expiresSoon, d};
    return std::nullopt;
}

QString lineNoticeKey(const LineNotice &n) {
    switch (n.kind) {
    case LineNoticeKind::expired: return QStringLiteral("home_line_expired");
    case LineNoticeKind::expiresToday: return QStringLiteral("home_line_expires_today");
    case LineNoticeKind::expiresSoon:
        return n.daysLeft == 1 ? QStringLiteral("home_line_expires_tomorrow") : QStringLiteral("home_line_expires_in");
    }
    return {};
}

QVariantMap lineNoticeArgs(const LineNotice &n) {
    if (n.kind == LineNoticeKind::expiresSoon && n.daysLeft != 1) return {{QStringLiteral("days"), n.daysLeft}};
    return {};
}

LineNoticeRequester::LineNoticeRequester(std::shared_ptr<PanelInfoSource> panel, std::shared_ptr<PanelNoticeStore> store,
                                         std::shared_ptr<Clock> clock)
    : m_panel(std::move(panel)), m_store(std::move(store)), m_clock(std::move(clock)) {}

QCoro::Task<void> LineNoticeRequester::request(AccountCredentials credentials, bool refreshed, Show show) {
    const QString key = credentials.accountKey();
    if (m_accountKey == key && !refreshed) co_return;
    // Set before the first suspension, so an overlapping request for the same account stops at the
    // check above.
    m_accountKey = key;
    // The requester can be destroyed while this coroutine is suspended. The local copies stay
    // valid, and members may be touched after a co_await only once *alive has been checked.
    auto alive = m_alive;
    auto panel = m_panel;
    auto store = m_store;
    auto clock = m_clock;
    co_await panel->loadPanelInfo(credentials, refreshed);
    if (!*alive) co_return;
    const auto info = panel->infoFor(key);
    if (!info) co_return;
    const auto notice = lineNoticeFromServerInfo(*info, clock->now());
    if (!notice) co_return;
    const auto shownToday = co_await store->wasShownToday(key);
    if (!*alive || !shownToday || *shownToday) co_return;
    // Two requests that overlap both read "not shown": the day shown in this run decides.
    const QString day = key + QLatin1Char('|') + localDateKey(*clock);
    if (m_shownDays.contains(day)) co_return;
    // Marked only once it was shown: a notice the screen could not show is offered again.
    if (!show(*notice)) co_return;
    // No suspension lies between the lookup and this insert, so overlapping requests cannot both
    // show; the slower store write follows.
    m_shownDays.insert(day);
    co_await store->markShownToday(key);
}

}  // namespace brevlin
