// The app gate: what the gate screen shows and the coordinator that shows
// announcements and optional updates one at a time.
#include "app/core/ExternalLinks.h"
#include "app/frame/gate/AppGateHost.h"
#include "app/frame/gate/GateContent.h"
#include "tests/support/Coro.h"
#include "tests/support/FakeClock.h"

#include <gtest/gtest.h>

namespace brevlin {
namespace {

using namespace std::chrono_literals;

// Reads the translation key of a text map. A map that carries literal text under "text" has no key
// and gives an empty string, so comparing with a key also proves the text is not a literal.
QString keyOf(const QVariantMap &text) { return text.value("key").toString(); }

TEST(GateContent, MaintenanceFallsBackToKeysAndShowsTheLocalEndTime) {
    GateState state;
    state.gateRequired = true;
    // One text has no languages at all and the other has only an empty English string. Both are
    // expected to end as built-in keys, so an empty string counts as no text.
    state.maintenance = GateMaintenance{{}, {{"en", ""}}, QDateTime::fromString("2030-01-01T18:05:00Z", Qt::ISODate)};
    state.update = GateUpdate{"9.0", 90, "https://example.org/get", {}};  // maintenance wins
    const GateContent c = resolveGateContent(state, "de_DE");
    EXPECT_EQ(c.icon, "build");
    EXPECT_EQ(keyOf(c.title), "app_gate_maintenance_title");
    EXPECT_EQ(keyOf(c.body), "app_gate_maintenance_body");
    ASSERT_TRUE(c.detail);
    EXPECT_EQ(keyOf(*c.detail), "app_gate_maintenance_until");
    // The end time is given in UTC but shown in the machine's zone, so the expected value is
    // converted the same way and the test holds in any zone. At UTC+1, for example, 18:05Z has to
    // read 19:05.
    const QDateTime local = QDateTime::fromString("2030-01-01T18:05:00Z", Qt::ISODate).toLocalTime();
    EXPECT_EQ(c.detail->value("args").toMap().value("time").toString(), local.toString("HH:mm"));
    EXPECT_FALSE(c.storeLink);

    // The language part of the locale picks the text, so de_DE finds "de", and the markup comes
    // through unchanged. French is listed before German, against alphabetical order, so getting
    // "Pause" for it_IT also shows that the first entry means first as written, not first when
    // sorted.
    state.maintenance->title = {{"fr", "Pause"}, {"de", "Wartung <i>jetzt</i>"}};
    EXPECT_EQ(resolveGateContent(state, "de_DE").title.value("text").toString(), "Wartung <i>jetzt</i>");
    EXPECT_EQ(resolveGateContent(state, "it_IT").title.value("text").toString(), "Pause");  // no en: the first
}

TEST(GateContent, RequiredUpdateWithAndWithoutVersionAndStoreLink) {
    GateState state;
    state.gateRequired = true;
    // A default update has no version, link or notes, so the plain body key is used and both
    // optional parts of the content stay unset.
    state.update = GateUpdate{};
    GateContent c = resolveGateContent(state, "en_US");
    EXPECT_EQ(c.icon, "system_update");
    EXPECT_EQ(keyOf(c.title), "app_gate_update_title");
    EXPECT_EQ(keyOf(c.body), "app_gate_update_body");
    EXPECT_FALSE(c.storeLink);
    EXPECT_FALSE(c.detail);

    // Having a version switches the body to the key that takes a version argument. The notes
    // become the detail line, and tr_TR picks the Turkish text although English is listed first.
    state.update = GateUpdate{"2.0.1", 201, "market://details?id=brevlin", {{"en", "Faster guide"}, {"tr", "Hızlı"}}};
    c = resolveGateContent(state, "tr_TR");
    EXPECT_EQ(keyOf(c.body), "app_gate_update_body_version");
    EXPECT_EQ(c.body.value("args").toMap().value("version").toString(), "2.0.1");
    EXPECT_EQ(c.detail->value("text").toString(), "Hızlı");
    EXPECT_EQ(c.storeLink.value_or(""), "market://details?id=brevlin");
    // The build number is added in brackets only when there is one; without it no empty brackets
    // may remain.
    EXPECT_EQ(appVersionLabel("1.4.2", QString("87")), "1.4.2 (87)");
    EXPECT_EQ(appVersionLabel("1.4.2", std::nullopt), "1.4.2");
}

TEST(GateModel, AStoreLinkThatCannotBeOpenedIsToldByAToast) {
    GateModel model;
    auto clock = std::make_shared<test::FakeClock>();
    ToastHost toasts(clock);
    model.setToastHost(&toasts);
    std::vector<QString> opened;
    // The replacement opener records each link and answers with the real link check, so nothing is
    // launched while the accepted and refused schemes stay those of the app. It is a coroutine,
    // which is why the tests spin the event loop before looking at the outcome.
    model.setLinkOpener([&opened](QString link) -> QCoro::Task<bool> {
        opened.push_back(link);
        co_return isLaunchableLink(link);
    });
    GateState state;
    state.gateRequired = true;
    // A plain http link is refused by the check. It still reaches the opener, and the false answer
    // is what leads to the toast.
    state.update = GateUpdate{"2.0", 20, "http://example.org/plain", {}};
    model.setState(state);
    model.openStoreLink();
    test::spin(20ms);
    EXPECT_EQ(opened, std::vector<QString>{"http://example.org/plain"});
    EXPECT_EQ(toasts.current().value("message").toMap().value("key").toString(), "app_gate_open_failed");

    // The first toast has to be gone before the second attempt, or isShowing() would report the
    // old one and say nothing about the new link.
    toasts.closeIconTapped();
    state.update->storeUrl = "itms-apps://apps.apple.com/app/id1";
    model.setState(state);
    model.openStoreLink();
    test::spin(20ms);
    EXPECT_FALSE(toasts.isShowing());

    // Two retries are made but one request is expected: the first falls while loading is set and
    // must be ignored, the second comes after loading is cleared.
    int fetches = 0;
    QObject::connect(&model, &GateModel::fetchRequested, [&] { ++fetches; });
    state.loading = true;
    model.setState(state);
    model.retry();  // disabled while a fetch runs
    state.loading = false;
    model.setState(state);
    model.retry();
    EXPECT_EQ(fetches, 1);
}

// ---- the coordinator ---------------------------------------------------------------------------

// Plays the configuration's state holder: records requests and clears what it was told.
class GateHost : public ::testing::Test {
protected:
    // Both signal handlers answer from inside the signal: they copy the model's state, remove the
    // item just handled and set the state again. Without that removal the same item would still be
    // pending at the next run of checks.
    void SetUp() override {
        model.setLinkOpener([this](QString link) -> QCoro::Task<bool> {
            opened.push_back(link);
            co_return true;
        });
        QObject::connect(&model, &GateModel::announcementSeen, [this](const QString &id) {
            seen.push_back(id);
            if (clearOnSeen) {
                GateState s = model.state();
                s.unseenAnnouncement.reset();
                model.setState(s);
            }
        });
        QObject::connect(&model, &GateModel::updateSkipped, [this](const GateUpdate &update) {
            // An update without a build number is recorded as -1, so the skip is still counted.
            skipped.push_back(update.latestBuild.value_or(-1));
            GateState s = model.state();
            s.offeredOptionalUpdate.reset();
            model.setState(s);
        });
    }
    // Starts the coordinator and proves its waiting time to the millisecond: at 3599 ms nothing
    // may be open, and the last 1 ms completes the 3600 ms. Tests set the model's state before
    // calling this, so the early check has something that could have opened too soon. The clock is
    // fake; the short spins only let queued work run.
    void startReady() {
        host.start();
        clock->advance(3599ms);
        test::spin(10ms);
        EXPECT_FALSE(dialogs.isOpen());
        clock->advance(1ms);
        test::spin(10ms);
    }
    static GateAnnouncement announcement(QString id, bool dismissible, std::optional<QString> link = {}) {
        return GateAnnouncement{std::move(id), {{"en", "News"}}, {{"en", "Body"}}, AnnouncementSeverity::warning,
                                std::move(link), dismissible};
    }
    // Replaces the whole state and gives the coordinator time to react. The tests keep their own
    // GateState, which the handlers in SetUp do not change, so an item already handled comes back
    // if it is left in there.
    void offer(GateState state) {
        model.setState(state);
        test::spin(10ms);
    }
    // The value of the top dialog's action whose label key is `key`.
    void press(const QString &key) {
        // The last entry in the list is the top dialog. It is copied before the close, which
        // changes the list.
        const QVariantMap top = dialogs.dialogs().back().toMap();
        for (const QVariant &a : top.value("properties").toMap().value("actions").toList())
            if (a.toMap().value("label").toMap().value("key") == key) {
                // Closes with the action's own value, so the coordinator receives the answer that
                // belongs to that button. The return keeps it to one close per press.
                dialogs.close(top.value("id").toInt(), a.toMap().value("value"));
                test::spin(10ms);
                return;
            }
        ADD_FAILURE() << "no action " << key.toStdString();
    }
    // Needs an open dialog, since back() on an empty list is invalid. Tests therefore assert the
    // open count first, with ASSERT so that they stop there.
    QVariantMap topProperties() { return dialogs.dialogs().back().toMap().value("properties").toMap(); }

    std::shared_ptr<test::FakeClock> clock = std::make_shared<test::FakeClock>();
    GateModel model;
    DialogPresenter dialogs;
    // Declared after the model, presenter and clock it is built from. Members are destroyed in
    // reverse order, so the coordinator goes before the things it refers to.
    AppGateHost host{model, &dialogs, clock};
    std::vector<QString> opened, seen;
    std::vector<int> skipped;
    bool clearOnSeen = true;
};

TEST_F(GateHost, ADismissedAnnouncementIsMarkedSeenAndANewOneIsShown) {
    GateState state;
    state.unseenAnnouncement = announcement("a1", true);
    model.setState(state);
    startReady();
    ASSERT_EQ(dialogs.openCount(), 1);
    EXPECT_EQ(topProperties().value("title").toMap().value("text").toString(), "News");
    EXPECT_EQ(topProperties().value("iconTone").toString(), "warning");
    EXPECT_EQ(dialogs.dialogs().back().toMap().value("barrierDismissible").toBool(), true);
    press("announcement_dismiss");
    EXPECT_EQ(seen, std::vector<QString>{"a1"});
    EXPECT_FALSE(dialogs.isOpen());
    // Asks for another run of checks. The announcement was cleared from the state when it was
    // marked seen, so this run must find nothing.
    host.routeChanged();
    test::spin(10ms);
    EXPECT_FALSE(dialogs.isOpen());

    state.unseenAnnouncement = announcement("a2", true);
    offer(state);
    EXPECT_EQ(dialogs.openCount(), 1);
    dialogs.barrierTapped();  // a tap outside counts as dismissing
    test::spin(10ms);
    EXPECT_EQ(seen, (std::vector<QString>{"a1", "a2"}));
}

TEST_F(GateHost, NothingIsShownWhileTheGateIsRequiredOrAMigrationRuns) {
    GateState state;
    state.gateRequired = true;
    state.unseenAnnouncement = announcement("a1", true);
    state.offeredOptionalUpdate = GateUpdate{"3.0", 30, "https://example.org/u", {}};
    model.setState(state);
    startReady();
    EXPECT_FALSE(dialogs.isOpen());

    // The migration flag is set before the gate is lifted, so there is no moment when neither
    // blocks. In the opposite order the announcement would be free to open in between.
    host.setMigrationInProgress(true);
    state.gateRequired = false;
    offer(state);
    EXPECT_FALSE(dialogs.isOpen());
    // Ending the migration has to start the checks by itself, as no new state is set here. Two
    // items are waiting, but the count must be 1.
    host.setMigrationInProgress(false);
    test::spin(10ms);
    EXPECT_EQ(dialogs.openCount(), 1);
}

TEST_F(GateHost, ANonDismissibleAnnouncementComesBackAfterItsLinkAndAfterEscape) {
    GateState state;
    state.unseenAnnouncement = announcement("n1", false, QString("https://example.org/news"));
    model.setState(state);
    startReady();
    ASSERT_EQ(dialogs.openCount(), 1);
    EXPECT_FALSE(dialogs.dialogs().back().toMap().value("barrierDismissible").toBool());
    EXPECT_EQ(topProperties().value("actions").toList().size(), 1);  // the link only, no dismiss
    press("announcement_open_action");
    // Opening the link is not dismissing: the link is recorded, yet nothing is marked seen, so the
    // announcement stays pending.
    EXPECT_EQ(opened, std::vector<QString>{"https://example.org/news"});
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(dialogs.openCount(), 1);  // shown again at once

    dialogs.back();  // Escape: it closes, and is not put straight back
    test::spin(10ms);
    EXPECT_FALSE(dialogs.isOpen());
    host.routeChanged();  // the next run shows it again
    test::spin(10ms);
    EXPECT_EQ(dialogs.openCount(), 1);

    // Without a link it has no buttons at all, yet Escape closes it.
    dialogs.back();
    test::spin(10ms);
    state.unseenAnnouncement = announcement("n2", false);
    offer(state);
    ASSERT_EQ(dialogs.openCount(), 1);
    EXPECT_TRUE(topProperties().value("actions").toList().isEmpty());
    dialogs.back();
    test::spin(10ms);
    EXPECT_FALSE(dialogs.isOpen());
    EXPECT_TRUE(seen.empty());
}

TEST_F(GateHost, AnAnnouncementEmptyInEveryLanguageIsSkippedAsSeenWithoutLooping) {
    clearOnSeen = false;  // even when the state holder is slow to drop it
    GateState state;
    // The German title is a single space, so text of only whitespace has to count as empty too.
    state.unseenAnnouncement = GateAnnouncement{"blank", {{"en", ""}, {"de", " "}}, {}, AnnouncementSeverity::info, {}, true};
    state.offeredOptionalUpdate = GateUpdate{"3.0", 30, "https://example.org/u", {}};
    model.setState(state);
    // The blank announcement stays in the state here, so a coordinator that started over after
    // each skip would never end. The limit of 5 allows a few extra runs but catches a loop, and
    // the single entry in `seen` shows it is reported once.
    int runs = 0;
    QObject::connect(&host, &AppGateHost::checksFinished, [&] { ++runs; });
    startReady();
    EXPECT_EQ(seen, std::vector<QString>{"blank"});
    EXPECT_LT(runs, 5);
    ASSERT_EQ(dialogs.openCount(), 1);  // the coordinator went on to the update
    EXPECT_EQ(topProperties().value("title").toMap().value("key").toString(), "optional_update_title");
}

// A coordinator deleted while its announcement shows: closing the dialog then resumes its checks
// without them touching it (ASan reports any touch), so the announcement is not marked seen and
// nothing else is shown.
TEST_F(GateHost, DeletedWhileItsDialogShowsClosingTheDialogReachesNothing) {
    // A second coordinator on the same model and presenter. The fixture's own one is never started
    // in this test, so it shows nothing.
    auto doomed = std::make_unique<AppGateHost>(model, &dialogs, clock);
    doomed->start();
    clock->advance(AppGateHost::kSettleDelay);
    ASSERT_TRUE(doomed->isReady());
    GateState state;
    state.unseenAnnouncement = announcement("a1", true);
    state.offeredOptionalUpdate = GateUpdate{"3.0", 30, "https://example.org/u", {}};
    {
        const QSignalBlocker quiet(model);  // the checks below are the only ones running
        model.setState(state);
    }
    // The task is kept in the test, so the suspended checks outlive the coordinator. They run up
    // to the open dialog at once, without a spin.
    auto checks = doomed->runChecks();
    ASSERT_EQ(dialogs.openCount(), 1);

    doomed.reset();
    dialogs.close(dialogs.dialogs().back().toMap().value("id").toInt(), QStringLiteral("dismiss"));
    // Runs the resumed checks to their end. The optional update was waiting behind the
    // announcement, so going on would have opened a second dialog.
    test::runTask(std::move(checks));
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(skipped.empty());
    EXPECT_FALSE(dialogs.isOpen());
}

TEST_F(GateHost, TheOptionalUpdateIsSkippedHoweverItCloses) {
    GateState state;
    state.offeredOptionalUpdate = GateUpdate{"3.0", 30, "https://example.org/u", {{"en", "Notes"}}};
    model.setState(state);
    startReady();
    ASSERT_EQ(dialogs.openCount(), 1);
    // The body combines a translated key with its version argument and the release notes, which
    // are added as literal text.
    const QVariantMap body = topProperties().value("body").toMap();
    EXPECT_EQ(body.value("key").toString(), "optional_update_body");
    EXPECT_EQ(body.value("args").toMap().value("version").toString(), "3.0");
    EXPECT_EQ(body.value("append").toString(), "Notes");
    // Choosing to update also records the skip, so build 30 is not offered again by the next run.
    press("app_gate_update_action");
    EXPECT_EQ(skipped, std::vector<int>{30});
    EXPECT_EQ(opened, std::vector<QString>{"https://example.org/u"});

    state.offeredOptionalUpdate = GateUpdate{"3.1", 31, std::nullopt, {}};
    offer(state);
    ASSERT_EQ(dialogs.openCount(), 1);
    EXPECT_EQ(topProperties().value("actions").toList().size(), 1);  // "later" only without a store link
    press("optional_update_later");
    EXPECT_EQ(skipped, (std::vector<int>{30, 31}));
}

}  // namespace
}  // namespace brevlin
