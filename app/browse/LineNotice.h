#pragma once
// The account line notice: when home shows an Xtream account whose line has expired or expires
// within seven days, one message, at most once per local calendar day and account.
//
// The day is marked in protected storage ("panel_notice_day_<accountKey>", "YYYY-MM-DD") only
// after the message was shown, so a notice that could not be shown (the screen went away) is
// offered again. A store that cannot be read or written shows nothing and logs nothing.
//
// Threads: UI thread.

#include "app/core/Clock.h"
#include "app/core/seams/ProtectedStorage.h"
#include "app/library/accounts/AccountEnums.h"
#include "app/library/accounts/PanelNoticeStore.h"
#include "app/records/AccountCredentials.h"
#include "app/records/ServerInfo.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

namespace brevlin {

struct LineNotice {
    LineNoticeKind kind = LineNoticeKind::expired;
    int daysLeft = 0;
    bool operator==(const LineNotice &) const = default;
};

// Fine when the trimmed, lower-cased status is empty, "active" or "unknown".
bool isAccountStatusOk(const QString &status);
// None for an empty text; epoch seconds or an ISO date-time otherwise, in local time.
std::optional<DateTime> accountExpiryDate(const std::optional<QString> &text);
// Whole days between the local calendar dates of a and b.
int daysBetween(const DateTime &a, const DateTime &b);

std::optional<LineNotice> lineNoticeFromServerInfo(const ServerInfo &info, const DateTime &now);

// The message key and its arguments.
QString lineNoticeKey(const LineNotice &notice);
QVariantMap lineNoticeArgs(const LineNotice &notice);

// The panel information of Xtream accounts (PanelInfoController).
class PanelInfoSource {
public:
    virtual ~PanelInfoSource() = default;
    // Nothing for M3U and Stalker accounts; unless forced, nothing when fresh or already loading.
    virtual QCoro::Task<void> loadPanelInfo(AccountCredentials credentials, bool force) = 0;
    virtual std::optional<ServerInfo> infoFor(const QString &accountKey) const = 0;
};

class LineNoticeRequester {
public:
    // Shows the message and answers whether it was shown (false when the screen is gone).
    using Show = std::function<bool(const LineNotice &)>;

    LineNoticeRequester(std::shared_ptr<PanelInfoSource> panel, std::shared_ptr<PanelNoticeStore> store,
                        std::shared_ptr<Clock> clock);

    // For every loaded home state: `refreshed` is true after a successful manual refresh.
    QCoro::Task<void> request(AccountCredentials credentials, bool refreshed, Show show);

private:
    std::shared_ptr<PanelInfoSource> m_panel;
    std::shared_ptr<PanelNoticeStore> m_store;
    std::shared_ptr<Clock> m_clock;
    std::optional<QString> m_accountKey;
    QSet<QString> m_shownDays;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

public:
    ~LineNoticeRequester() { *m_alive = false; }
};

}  // namespace brevlin
