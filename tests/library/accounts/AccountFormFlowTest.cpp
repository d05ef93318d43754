/*
 * Takes the account form through saving, selecting and editing, and judges it by its state, the
 * accounts left in the guest store and what the fixture's callbacks recorded. Each form loads the
 * account list first, and runTask finishes one action before the next starts, so actions never
 * overlap. The case tables change what a server answers before the action runs; since those
 * answers and the store outlive a case, each loop has to reset or override what it depends on.
 */
#include "tests/library/accounts/AccountFormFixture.h"
#include "tests/support/xtream/QtPrinters.h"

namespace brevlin {
namespace {

using test::runTask;
using test::HttpReply;
using test::lineInfo;

class AccountFormFlowTest : public test::AccountFormFixture {};

TEST_F(AccountFormFlowTest, SavingChecksTheSourceFirstAndReportsEachCause) {
    using T = AccountSourceType;
    // input and arrange receive the fixture when the case runs, so server addresses are read at
    // that point and not while the table is built. An empty arrange is skipped.
    struct Case {
        const char *name;
        std::function<AccountFormInput(AccountFormFlowTest &)> input;
        std::function<void(AccountFormFlowTest &)> arrange;
        QString key;
        QString savedUrl;  // empty: nothing saved
    };
    // The inner lambda keeps only the pointer, which stays valid because string literals are
    // passed.
    const auto xtream = [](const char *pass) {
        return [pass](AccountFormFlowTest &f) { return AccountFormInput{"Panel", "user", pass, f.panel.serverUrl(), T::xtream}; };
    };
    const auto list = [](const char *path) {
        return [path](AccountFormFlowTest &f) {
            return AccountFormInput{std::nullopt, "", "", f.playlists.url(QString::fromLatin1(path)).toString(), T::m3u};
        };
    };
    // The unreachable case relies on nothing listening on port 9 of this host. The expired line
    // has both an Expired status and an expiry of 0, the start of 1970.
    const std::vector<Case> cases = {
        {"panel accepts", xtream("pass"), {}, "message_account_save_success", "127.0.0.1"},
        {"login refused", xtream("nope"), [](AccountFormFlowTest &f) { f.panel.serveJson("", R"({"user_info":{"auth":0}})"); },
         "error_endpoint_auth_failed", ""},
        {"expired line", xtream("pass"), [](AccountFormFlowTest &f) { f.panel.serveJson("", lineInfo("Expired", 0)); },
         "error_endpoint_inactive", ""},
        {"nobody answers", [](AccountFormFlowTest &) { return AccountFormInput{{}, "u", "p", "http://127.0.0.1:9", T::xtream}; }, {},
         "error_endpoint_unreachable", ""},
        {"playlist with channels", list("/two.m3u"), {}, "message_account_save_success_channels", "two.m3u"},
        {"empty playlist", list("/empty.m3u"), {}, "error_m3u_empty", ""},
        {"missing playlist", list("/gone.m3u"), {}, "error_m3u_unreachable", ""},
        {"portal", [](AccountFormFlowTest &f) { return AccountFormInput{{}, "00:1a:79:ab:cd:ef", "", f.portal.portalUrl(), T::stalker}; },
         {}, "message_account_save_success", "stalker_portal"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Reset before arrange, which may override the panel's answer. Without this an account
        // saved by one case would break the size checks of the next, and the refused login would
        // still be served to later panel cases. The form is made afterwards, so it loads an empty
        // list.
        guest->accounts.clear();
        events.clear();
        panel.serveJson("", lineInfo("Active", DateTime::nowUtc().addDays(30).microsSinceEpoch() / 1'000'000));
        if (c.arrange) c.arrange(*this);
        auto form = makeForm();
        runTask(form->loadAccountList());
        // The long wait leaves room for checks that run into their own time limits.
        runTask(form->save(c.input(*this)), std::chrono::seconds(60));
        EXPECT_EQ(form->state().messageKey, c.key);
        // Failing cases stop at the empty store; the event count below is checked for successful
        // saves only.
        if (c.savedUrl.isEmpty()) {
            EXPECT_EQ(form->state().kind, AccountFormState::Kind::failed);
            EXPECT_TRUE(guest->accounts.empty()) << "nothing reaches the store";
            continue;
        }
        EXPECT_EQ(form->state().kind, AccountFormState::Kind::saved);
        ASSERT_EQ(form->state().accounts.size(), 1u);
        // Only a fragment is compared, so the case does not depend on the rest of the address,
        // such as the port.
        EXPECT_TRUE(form->state().accounts[0].credentials.serverUrl.contains(c.savedUrl));
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].first, "iptv_account_add");
    }
}

TEST_F(AccountFormFlowTest, PlaylistSaveCountsItsChannelsAndTheSameSourceIsNotSavedTwice) {
    auto form = makeForm();
    runTask(form->loadAccountList());
    const AccountFormInput input{std::nullopt, "", "", playlists.url("/two.m3u").toString(), AccountSourceType::m3u};
    runTask(form->save(input));
    // two.m3u has two #EXTINF entries, hence 2.
    EXPECT_EQ(form->state().messageArgs.value("count").toString(), "2");
    // The query makes the address differ while the server returns the same content, so this shows
    // that sources are told apart by address and not by their channels.
    const AccountFormInput other{std::nullopt, "", "", playlists.url("/two.m3u?copy").toString(), AccountSourceType::m3u};
    runTask(form->save(other));
    ASSERT_EQ(guest->accounts.size(), 2u) << "the second save does not replace the first";
    EXPECT_NE(guest->accounts[0].id, guest->accounts[1].id);

    // The same playlist, or the same panel and user, again: refused with its reason.
    runTask(form->save(input));
    EXPECT_EQ(form->state().kind, AccountFormState::Kind::failed);
    EXPECT_EQ(form->state().messageKey, "message_account_duplicate_playlist") << "a playlist has no username";
    const AccountFormInput panelInput{"Panel", "user", "pass", panel.serverUrl(), AccountSourceType::xtream};
    runTask(form->save(panelInput), std::chrono::seconds(60));
    ASSERT_EQ(form->state().kind, AccountFormState::Kind::saved);
    runTask(form->save(panelInput), std::chrono::seconds(60));
    EXPECT_EQ(form->state().messageKey, "message_account_duplicate");
    // Two playlists and one panel; neither refused save added an entry.
    EXPECT_EQ(guest->accounts.size(), 3u);
}

TEST_F(AccountFormFlowTest, SelectingStampsTheLastUseOrStaysOnFailure) {
    auto form = makeForm();
    runTask(form->loadAccountList());
    runTask(form->save({"Panel", "user", "pass", panel.serverUrl(), AccountSourceType::xtream}));
    ASSERT_EQ(form->state().kind, AccountFormState::Kind::saved);
    // A copy, so it can still be selected below after the store has been emptied.
    const IptvAccount account = form->state().accounts.at(0);

    EXPECT_TRUE(runTask(form->selectAccount(account)));
    EXPECT_TRUE(guest->accounts[0].lastUsedAt.has_value());
    EXPECT_EQ(kinds, std::vector<QString>{"xtream"});

    struct Case {
        const char *name;
        std::function<void(AccountFormFlowTest &)> arrange;
        QString key;
    };
    // The order matters: the first case leaves the panel answering 500, so the second restores a
    // good answer to get past the server check. It then fails at the stamp because the account is
    // gone from the store. The expiry of 0 does not stop the selection earlier.
    const std::vector<Case> cases = {
        {"server does not answer", [](AccountFormFlowTest &f) { f.panel.serve("", HttpReply::text("down", "text/plain", 500)); },
         "message_account_content_failed"},
        {"last use not stamped",
         [](AccountFormFlowTest &f) {
             f.panel.serveJson("", lineInfo("Active", 0));
             f.guest->accounts.clear();
         }, "message_account_select_failed"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange(*this);
        // Drops the events of the save and the successful selection above, so the check sees this
        // attempt alone.
        events.clear();
        EXPECT_FALSE(runTask(form->selectAccount(account)));
        EXPECT_EQ(form->state().kind, AccountFormState::Kind::failed);
        EXPECT_EQ(form->state().messageKey, c.key);
        EXPECT_TRUE(events.empty());
    }
}

TEST_F(AccountFormFlowTest, EditingClearsTheOldAndNewCachesAndSelectionClearsOnceMore) {
    auto form = makeForm();
    runTask(form->loadAccountList());
    runTask(form->save({"Panel", "user", "pass", panel.serverUrl(), AccountSourceType::xtream}));
    const IptvAccount account = form->state().accounts.at(0);
    // Emits a ready state by hand with the list unchanged, so the update does not start from the
    // saved state that save left behind.
    form->emitState(AccountFormState::ready(form->state().accounts, false, account));
    runTask(form->update(account.id, {"Renamed", "user", "pass", panel.serverUrl(), AccountSourceType::xtream}));
    ASSERT_EQ(form->state().kind, AccountFormState::Kind::saved) << form->state().messageKey.toStdString();
    EXPECT_EQ(form->state().accounts.at(0).name, "Renamed");
    // Only the name was edited, so the credentials give the same key before and after, and one
    // entry is expected instead of two.
    EXPECT_EQ(cleared, std::vector<QString>{account.credentials.accountKey()}) << "same key: cleared once";
    // The edited mark lasts until the account is next selected. That selection clears the cache
    // again, taking the record from 1 to 2 entries, and removes the mark.
    EXPECT_TRUE(form->editedIds().count(account.id));
    runTask(form->selectAccount(form->state().accounts.at(0)));
    EXPECT_EQ(cleared.size(), 2u);
    EXPECT_FALSE(form->editedIds().count(account.id));
}

}  // namespace
}  // namespace brevlin
