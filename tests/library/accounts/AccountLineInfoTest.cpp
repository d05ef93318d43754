/*
 * Covers a panel line's information from raw texts to the account list. accountInfoLines turns
 * status, expiry and connection counts into keyed lines, PanelInfoController fetches and keeps one
 * answer per account key, and AccountListModel presents the lines per row. Time is under the
 * tests' control where it matters: a fixed zone and a given "now" for the calendar cases, a fake
 * clock for the interval between fetches. The model test hands its information over directly,
 * without a fetch.
 */
#include "app/library/accounts/AccountListModel.h"
#include "app/library/accounts/PanelInfoController.h"
#include "tests/support/Coro.h"
#include "tests/support/FakeClock.h"

#include <QCoro/QCoroTimer>
#include <gtest/gtest.h>
#include <cstdlib>
#include <ctime>

namespace brevlin {
namespace {

using namespace std::chrono_literals;
using test::runTask;

// Local wall time in the zone the test has set.
DateTime local(int y, int mo, int d, int h, int mi = 0) { return *DateTime::fromFields({y, mo, d, h, mi, 0, 0}, false); }
QString localText(const DateTime &t) { return t.toLocal().toIso(); }  // no zone: read back as local
// Also passed to the code under test as its date formatter, so expected dates such as 2026-06-10
// do not depend on a language.
QString isoDate(const DateTime &t) {
    const auto f = t.toLocal().fields();
    return QString::asprintf("%04d-%02d-%02d", f.year, f.month, f.day);
}

// A zone with summer time, so days of 23 and 25 hours occur.
class BerlinTime : public ::testing::Test {
protected:
    void SetUp() override {
        const char *old = std::getenv("TZ");
        // Copied into a string because the pointer from getenv may not survive the setenv below.
        m_oldTz = old ? std::optional<std::string>(old) : std::nullopt;
        setenv("TZ", "Europe/Berlin", 1);
        // Makes the C library read the changed TZ.
        tzset();
        // Berlin is one hour further ahead in July than in January. Equal offsets mean the zone
        // data was not found, and the calendar cases would then prove nothing, so the test stops
        // here.
        ASSERT_NE(local(2026, 1, 15, 12).offsetSeconds(), local(2026, 7, 15, 12).offsetSeconds()) << "zone not applied";
    }
    // TZ belongs to the whole process, so later tests would otherwise run in Berlin time. A
    // variable that was unset is removed again, not set to empty.
    void TearDown() override {
        if (m_oldTz) setenv("TZ", m_oldTz->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> m_oldTz;
};

TEST_F(BerlinTime, InfoLinesCountCalendarDaysAndFlagBadLines) {
    struct Case {
        const char *name;
        DateTime now;
        QString status;
        std::optional<QString> expDate;
        std::optional<QString> max, active;
        std::vector<AccountInfoLine> expected;
    };
    const DateTime june = local(2026, 6, 10, 12);
    auto line = [](const char *key, QVariantMap args = {}, bool error = false) { return AccountInfoLine{key, args, error}; };
    // Adds the local date to the arguments a case passes, such as days.
    auto dated = [](const DateTime &t, QVariantMap more = {}) {
        more.insert("date", isoDate(t));
        return more;
    };
    // Measured from noon on 10 June, 00:30 is only 12.5 hours away yet counts as tomorrow, and
    // 08:00 on the 20th is 9 days and 20 hours away yet counts as ten days.
    const DateTime laterToday = local(2026, 6, 10, 23, 30), tomorrow = local(2026, 6, 11, 0, 30), tenDays = local(2026, 6, 20, 8);
    const DateTime yesterday = local(2026, 6, 9, 12);
    // Clocks go forward on 29 March 2026, so the midnights of the 29th and 30th are 23 hours
    // apart. Dividing that by 24 would give 0 days, and the 239 hours to 8 April would give 9; the
    // cases expect 1 and 10.
    const DateTime springNow = local(2026, 3, 29, 10), springNext = local(2026, 3, 30, 10), springTen = local(2026, 4, 8, 10);
    // A banned line is flagged as an error even with a future expiry, while case and outer spaces
    // in the status do not matter. 21:59:59 UTC is 23:59:59 in Berlin, the last second that still
    // counts as today. The connection line needs both numbers, so an empty active count leaves it
    // out.
    const std::vector<Case> cases = {
        {"later today", june, "Active", localText(laterToday), {}, {}, {line("account_expires_today", dated(laterToday))}},
        {"just after midnight", june, "Active", localText(tomorrow), {}, {}, {line("account_expires_tomorrow", dated(tomorrow))}},
        {"ten days", june, "active", localText(tenDays), {}, {}, {line("account_expires_in", dated(tenDays, {{"days", "10"}}))}},
        {"passed", june, "Active", localText(yesterday), {}, {}, {line("account_expired_on", dated(yesterday), true)}},
        {"banned with a future expiry", june, "Banned", localText(tenDays), {}, {},
         {line("account_expired_on", dated(tenDays), true)}},
        {"banned without expiry", june, "Banned", std::nullopt, {}, {}, {line("account_no_expiry", {}, true)}},
        {"unparsable expiry", june, " UNKNOWN ", "soon", {}, {}, {line("account_no_expiry")}},
        {"UTC text", june, "", "2026-06-10 21:59:59.000Z", {}, {}, {line("account_expires_today", {{"date", "2026-06-10"}})}},
        {"23-hour day in between", springNow, "Active", localText(springNext), {}, {},
         {line("account_expires_tomorrow", dated(springNext))}},
        {"ten days over the change", springNow, "Active", localText(springTen), {}, {},
         {line("account_expires_in", dated(springTen, {{"days", "10"}}))}},
        {"connections", june, "Active", std::nullopt, "2", "0",
         {line("account_no_expiry"), line("account_connections", {{"active", "0"}, {"max", "2"}})}},
        {"connections half known", june, "Active", std::nullopt, "1", "", {line("account_no_expiry")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ServerInfo info;
        info.status = c.status;
        info.expDate = c.expDate;
        info.maxConnections = c.max;
        info.activeCons = c.active;
        EXPECT_EQ(accountInfoLines(info, c.now, isoDate), c.expected);
    }
}

// The skeleton only names the fields; their order and punctuation come from the language.
TEST(AccountDates, SkeletonFollowsTheLanguage) {
    const DateTime t = *DateTime::fromFields({2026, 3, 5, 12, 0, 0, 0}, false);
    EXPECT_EQ(formatDateSkeleton(t, "yMMMd", "en_US"), "Mar 5, 2026");
    EXPECT_EQ(formatDateSkeleton(t, "yMMMd", "de_DE"), "5. März 2026");
}

// The source checks answer after a short wait, so calls can overlap.
class CountingChecks final : public AccountSourceChecks {
public:
    int calls = 0;
    bool fail = false;
    QString status = "Active";
    QCoro::Task<Result<AccountCredentials>> resolveEndpoint(QString, QString, bool, QString) override {
        co_return resultFailure(QStringLiteral("unused"));
    }
    QCoro::Task<Result<ServerInfo>> accountServerInfo(AccountCredentials) override {
        // Counted before the wait, so a call in flight already shows. fail and status are read
        // after it, so a test can still change them meanwhile.
        ++calls;
        co_await QCoro::sleepFor(30ms);
        if (fail) co_return resultFailure(QStringLiteral("Error fetching server info: down"));
        ServerInfo info;
        info.status = status;
        co_return Result<ServerInfo>::success(info);
    }
};

class PanelInfoTest : public ::testing::Test {
protected:
    std::shared_ptr<CountingChecks> checks = std::make_shared<CountingChecks>();
    std::shared_ptr<const AppLogger> logger = std::make_shared<AppLogger>();
    std::shared_ptr<test::FakeClock> clock = std::make_shared<test::FakeClock>();
    // Declared after checks, logger and clock because its initializer uses them, and members are
    // built in declaration order.
    PanelInfoController panel{std::make_shared<GetServerInfo>(checks, logger), logger, clock};
    AccountCredentials xtream{"u", "p", "http://panel.example:8080", AccountSourceType::xtream};
    int emitted = 0;
    void SetUp() override { QObject::connect(&panel, &PanelInfoController::stateChanged, [this] { ++emitted; }); }
};

TEST_F(PanelInfoTest, FetchesEachLineOnceInFlightAndAtMostEveryTenMinutes) {
    // QCoro tasks start when called, so the first fetch is already waiting when the second call is
    // made; runTask only sees each one through.
    auto first = panel.loadPanelInfo(xtream);
    auto second = panel.loadPanelInfo(xtream);
    runTask(std::move(first));
    runTask(std::move(second));
    EXPECT_EQ(checks->calls, 1) << "a second caller during a fetch does not fetch again";
    ASSERT_TRUE(panel.state().byKey.contains(xtream.accountKey()));

    // One second short of the ten minutes, so the kept answer is used. The forced fetch restarts
    // the interval, and exactly 600 seconds after it a fetch is due again.
    clock->advance(599s);
    runTask(panel.loadPanelInfo(xtream));
    EXPECT_EQ(checks->calls, 1);
    runTask(panel.loadPanelInfo(xtream, true));
    EXPECT_EQ(checks->calls, 2) << "forced";
    clock->advance(600s);
    checks->status = "Expired";
    runTask(panel.loadPanelInfo(xtream));
    EXPECT_EQ(checks->calls, 3);
    EXPECT_EQ(panel.state().byKey.at(xtream.accountKey()).status, "Expired");
    // Three fetches but two signals: the first answer and the change to Expired. The forced fetch
    // returned the same Active answer.
    EXPECT_EQ(emitted, 2) << "an equal answer emits nothing";

    for (auto kind : {AccountSourceType::m3u, AccountSourceType::stalker}) {
        runTask(panel.loadPanelInfo(AccountCredentials{"", "", "http://other.example/list.m3u", kind}));
    }
    EXPECT_EQ(checks->calls, 3) << "playlists and portals have no line information";
}

TEST_F(PanelInfoTest, AFailedFetchKeepsTheLastGoodEntryAndAClosedControllerDropsResults) {
    runTask(panel.loadPanelInfo(xtream));
    checks->fail = true;
    // Forced, as the clock has not moved and the fresh entry would otherwise be reused without
    // reaching the failure.
    runTask(panel.loadPanelInfo(xtream, true));
    EXPECT_EQ(panel.state().byKey.at(xtream.accountKey()).status, "Active");
    EXPECT_EQ(emitted, 1);

    checks->fail = false;
    checks->status = "Disabled";
    // The controller is closed during the 30 ms wait. The task still runs to its end, but its
    // Disabled answer must not replace the stored Active one.
    auto late = panel.loadPanelInfo(xtream, true);
    panel.close();
    runTask(std::move(late));
    EXPECT_EQ(panel.state().byKey.at(xtream.accountKey()).status, "Active");
}

TEST_F(PanelInfoTest, TheListShowsLinesOnlyForXtreamAccountsWithInformation) {
    const IptvAccount panelAccount{"1", "Panel", xtream, DateTime::now(), std::nullopt};
    const IptvAccount playlist{"2", "List", AccountCredentials{"", "", "http://l.example/a.m3u", AccountSourceType::m3u},
                               DateTime::now(), std::nullopt};
    AccountListModel model([] { return DateTime::now(); }, isoDate);
    model.setAccounts({panelAccount, playlist});
    const auto linesOf = [&](int row) { return model.data(model.index(row), AccountListModel::InfoLinesRole).toList(); };
    EXPECT_TRUE(linesOf(0).isEmpty()) << "no information yet";

    int changed = 0;
    // Connected after setAccounts, so only changes caused by setLineInfo are counted.
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&] { ++changed; });
    ServerInfo info;
    info.status = "Active";
    info.maxConnections = "2";
    info.activeCons = "1";
    // The playlist gets information under its own key too, so its empty row is due to its type and
    // not to a lack of data.
    model.setLineInfo({{xtream.accountKey(), info}, {playlist.credentials.accountKey(), info}});
    // One line for the expiry, which is unknown here, and then one for the connections.
    ASSERT_EQ(linesOf(0).size(), 2);
    EXPECT_EQ(linesOf(0)[1].toMap().value("key"), "account_connections");
    EXPECT_TRUE(linesOf(1).isEmpty()) << "a playlist shows no lines";
    EXPECT_EQ(changed, 1) << "only the row whose lines changed";
}

}  // namespace
}  // namespace brevlin
