// Moving guest sources and their collections into the signed-in account: the service over the
// real accounts repository and the fake backend's tables, and the dialog flow around it.

#include "app/boxstore/storage/GuestStore.h"
#include "app/identity/screens/GuestMigrationFlow.h"
#include "tests/library/accounts/AccountsFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>

using namespace brevlin;
using namespace brevlin::test;

namespace {

// Handles events until `done` holds, and gives up without a word after 20 seconds. Callers
// therefore check the state they waited for once more.
void pumpUntil(const std::function<bool()> &done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Puts a guest store in memory beside the account repository of the base fixture and joins the two
// in the migration service. The members are initialised in the order they are declared, and the
// later ones use the earlier.
class GuestMigration : public AccountsFixture {
protected:
    IptvAccount guestSource(const char *server, const char *user) {
        IptvAccount a;
        a.id = QStringLiteral("guest-") + QString::fromLatin1(server).section(QLatin1Char('/'), 2);
        a.name = QStringLiteral("Guest ") + QString::fromLatin1(server);
        a.credentials = AccountCredentials{QString::fromLatin1(user), QStringLiteral("pw"), QString::fromLatin1(server),
                                           AccountSourceType::xtream};
        // The stored account is returned, not the local one, so tests work with what the service
        // made of it.
        const auto saved = runTask(guests->saveAccount(a));
        EXPECT_TRUE(saved.isSuccess());
        return saved.value();
    }
    // The backend rows of one cloud account. A row without an account id reads as an empty text
    // and does not match a real id.
    Json rowsFor(const char *table, const QString &accountId) const {
        Json out = Json::array();
        for (const auto &r : fake.rows(QString::fromLatin1(table)))
            if (r.value("account_id", std::string()) == accountId.toStdString()) out.push_back(r);
        return out;
    }
    // Finds an account by its exact server address, since the backend gives out the id. Empty when
    // no account has that address.
    QString cloudIdOf(const char *server) const {
        for (const auto &r : fake.rows(QStringLiteral("accounts")))
            if (r.value("url", std::string()) == server) return QString::fromStdString(r["id"].get<std::string>());
        return {};
    }
    std::shared_ptr<MemoryProtectedStorage> guestStorage = std::make_shared<MemoryProtectedStorage>();
    std::shared_ptr<GuestDataService> guests = std::make_shared<GuestDataService>(
        std::make_shared<GuestStore>(guestStorage, clock), logger, [] { return false; });
    // The collections ask for the client through a callback that reads `current` at each call, so
    // they follow a client that is replaced later.
    std::shared_ptr<GuestMigrationService> migration = std::make_shared<GuestMigrationService>(
        guests, repo, backendCloudCollections([this]() -> std::shared_ptr<BackendClient> { return current; }), logger);
};

// One source meets a cloud account with the same address, the other needs a new one. Both carry
// five entries, and two of them share the stream id 7 under different types.
TEST_F(GuestMigration, MovesEverySourceWithEntriesThatShareIdsAcrossTypes) {
    // One source matches a cloud account that already has the movie 7 as a favourite.
    seedAccount(ann, "Cloud", "http://matched.example");
    const QString matched = cloudIdOf("http://matched.example");
    // Already in the cloud, so the same favourite from the guest must neither appear twice nor
    // count as moved.
    fake.seedRow(QStringLiteral("favorites"), Json{{"user_id", toStd(ann)}, {"account_id", toStd(matched)},
                                                   {"stream_id", "7"}, {"stream_type", "movie"}});
    const IptvAccount a = guestSource("http://matched.example", "u");
    const IptvAccount b = guestSource("http://new.example", "guest");
    // A move that knew entries by stream id alone would take movie 7 and live 7 for one. The
    // series and the progress add the other collections.
    for (const IptvAccount &g : {a, b}) {
        runTask(guests->saveFavorite(g.id, QStringLiteral("7"), StreamType::movie));
        runTask(guests->saveFavorite(g.id, QStringLiteral("7"), StreamType::live));
        runTask(guests->saveWatchLater(g.id, QStringLiteral("9"), StreamType::series));
        runTask(guests->saveProgress(g.id, 120, std::nullopt, QStringLiteral("7"), StreamType::movie, 3600));
        runTask(guests->saveCategoryVisibility(g.id, QStringLiteral("c1"), StreamType::live, false));
    }
    ASSERT_TRUE(runTask(guests->selectAccount(b.id)).isSuccess());  // the guest was watching b
    // Both answers come 300 ms late, so a migration that did not wait for them would give wrong
    // counts or rows below.
    fake.delayNext(300, QStringLiteral("/rest/v1/favorites"));
    fake.delayNext(300, QStringLiteral("/rest/v1/rpc/create_account"));

    const auto r = runTask(migration->migrateGuestData());
    ASSERT_TRUE(r.isSuccess()) << r.failure().message.toStdString();
    // The source that matched an existing account counts as migrated, just like the one that
    // needed a new account.
    EXPECT_EQ(r.value().migratedSources, 2);
    EXPECT_TRUE(r.value().failedSourceIds.isEmpty());
    // a: live 7, watch later, progress, visibility (movie 7 was there); b: all five.
    EXPECT_EQ(r.value().movedItems, 4 + 5);

    EXPECT_EQ(fake.rows(QStringLiteral("accounts")).size(), 2u);  // no second "matched" account
    // The movie that was there and the live channel that was added: two rows, where a blind copy
    // would give three.
    EXPECT_EQ(rowsFor("favorites", matched).size(), 2u);
    const QString created = cloudIdOf("http://new.example");
    ASSERT_FALSE(created.isEmpty());
    EXPECT_EQ(rowsFor("favorites", created).size(), 2u);
    EXPECT_EQ(rowsFor("continue_watching", created).at(0)["total_duration"], 3600);
    EXPECT_EQ(rowsFor("category_visibility", created).at(0)["is_visible"], false);
    // Once a source has arrived, the device no longer holds it.
    EXPECT_TRUE(runTask(guests->loadAccounts()).value().empty());
    // b stays the source in use: its new cloud account is the active one, and only it.
    for (const auto &row : fake.rows(QStringLiteral("accounts")))
        EXPECT_EQ(row["last_used_at"].is_string(), row["id"] == toStd(created)) << row.dump();
    // Asks the repository as well as the tables, since the app takes the source in use from there.
    const auto active = runTask(repo->recentAccountsOrLoad());
    ASSERT_TRUE(active.isSuccess());
    ASSERT_TRUE(latestUsedAccount(active.value()));
    EXPECT_EQ(latestUsedAccount(active.value())->id, created);
}

// Failures are tied to the order of the sources: the first is refused an account, the second loses
// its progress halfway, the third goes through.
TEST_F(GuestMigration, AFailedSourceStaysOnTheDeviceWithItsEntries) {
    // Saved first on purpose. The next failure hits the first account request, which has to be the
    // one for this source.
    const IptvAccount refused = guestSource("http://refused.example", "x");
    const IptvAccount half = guestSource("http://half.example", "y");
    const IptvAccount fine = guestSource("http://fine.example", "z");
    runTask(guests->saveFavorite(half.id, QStringLiteral("1"), StreamType::movie));
    runTask(guests->saveProgress(half.id, 5, std::nullopt, QStringLiteral("1"), StreamType::movie, std::nullopt));
    // Answers one matching request with an error; the account requests of the two later sources go
    // through.
    fake.failNext(500, Json{{"message", "no"}}, QStringLiteral("/rest/v1/rpc/create_account"));
    // The second source's favourite goes up, its progress does not: it is reported, and the
    // favourite stays in the cloud.
    fake.failNext(500, Json{{"message", "down"}}, QStringLiteral("/rest/v1/continue_watching"));
    const auto r = runTask(migration->migrateGuestData());
    // Sources that fail do not make the run fail. They are listed in the result, in the order they
    // were saved.
    ASSERT_TRUE(r.isSuccess());
    EXPECT_EQ(r.value().failedSourceIds, (QStringList{refused.id, half.id}));
    EXPECT_EQ(r.value().migratedSources, 1);
    EXPECT_EQ(rowsFor("favorites", cloudIdOf("http://half.example")).size(), 1u);
    const auto left = runTask(guests->loadAccounts()).value();
    // The refused and the half-moved source remain; the third one has left the device.
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(runTask(guests->loadProgress(half.id)).value().size(), 1u);

    // A second run matches the account made the first time and skips the favourite already there.
    const auto again = runTask(migration->migrateGuestData());
    ASSERT_TRUE(again.isSuccess());
    EXPECT_TRUE(again.value().failedSourceIds.isEmpty());
    EXPECT_EQ(rowsFor("favorites", cloudIdOf("http://half.example")).size(), 1u);
    // One account for each of the three sources. The half-moved one was matched by the second run
    // and not created again.
    EXPECT_EQ(fake.rows(QStringLiteral("accounts")).size(), 3u);
    Q_UNUSED(fine);
}

// Adds the dialog flow on top of the migration service. The test plays the user by closing dialogs
// with a result, and `flags` records what the flow reports through its callback.
class MigrationDialogs : public GuestMigration {
protected:
    void SetUp() override {
        GuestMigration::SetUp();
        flow = std::make_shared<GuestMigrationFlow>(GuestMigrationFlow::Deps{
            dialogs, toasts, std::make_shared<MigrateGuestData>(migration, logger),
            std::make_shared<DiscardGuestData>(guests, logger), [this](bool on) { flags.push_back(on); }});
    }
    // This and the two helpers below read the last dialog of the list, so one has to be open when
    // they are called.
    int topId() const { return dialogs->dialogs().back().toMap()["id"].toInt(); }
    QUrl topSource() const { return dialogs->dialogs().back().toMap()["source"].toUrl(); }
    // The key of the title and not its text, so the check does not depend on a language.
    QString topTitleKey() const {
        return dialogs->dialogs().back().toMap()["properties"].toMap()["title"].toMap()["key"].toString();
    }
    // Runs the flow, answering the choice dialog with `choice`; `alive` is read after each await.
    void runFlow(const char *choice, std::function<bool()> alive = [] { return true; }) {
        // The call runs the flow up to its first wait, so the choice dialog is expected to be open
        // on the next line.
        auto task = flow->run(std::move(alive));
        ASSERT_EQ(dialogs->openCount(), 1);
        EXPECT_EQ(topSource(), GuestMigrationFlow::kChoiceDialog);
        ASSERT_FALSE(flags.empty());
        EXPECT_TRUE(flags.back());
        dialogs->close(topId(), QString::fromLatin1(choice));
        // "keep" and "discard" finish without another dialog; "move" stops at a result alert.
        // Asking for exactly one open dialog passes over the progress dialog.
        pumpUntil([&] { return task.isReady() || (dialogs->openCount() == 1 && topSource() == DialogPresenter::kAlertDialog); });
        // The flow waits for the user to close the alert. Without this close, runTask below would
        // have nothing to end it.
        if (!task.isReady()) {
            result = topTitleKey();
            dialogs->close(topId(), true);
        }
        runTask(std::move(task));
    }

    std::shared_ptr<DialogPresenter> dialogs = std::make_shared<DialogPresenter>();
    std::shared_ptr<ToastHost> toasts = std::make_shared<ToastHost>();
    std::shared_ptr<GuestMigrationFlow> flow;
    std::vector<bool> flags;
    QString result;
};

// Runs the flow once for each answer on one fixture, so what one answer leaves behind is the start
// of the next.
TEST_F(MigrationDialogs, TheThreeChoices) {
    const IptvAccount g = guestSource("http://one.example", "u");
    runFlow("keep");
    EXPECT_EQ(runTask(guests->loadAccounts()).value().size(), 1u);
    EXPECT_EQ(fake.rows(QStringLiteral("accounts")).size(), 0u);

    runFlow("move");
    EXPECT_EQ(result, QStringLiteral("guest_migration_complete"));
    EXPECT_TRUE(runTask(guests->loadAccounts()).value().empty());

    // The move emptied the device, so there has to be a new source for the flow to ask about.
    guestSource("http://two.example", "u");
    runFlow("discard");
    EXPECT_TRUE(runTask(guests->loadAccounts()).value().empty());
    // Each of the three runs switches the flag on and off again, whatever the answer was.
    EXPECT_EQ(flags, (std::vector<bool>{true, false, true, false, true, false}));
    EXPECT_EQ(dialogs->openCount(), 0);
    Q_UNUSED(g);
}

TEST_F(MigrationDialogs, AMigrationOutlivesTheScreenThatStartedIt) {
    guestSource("http://one.example", "u");
    // The flow asks for this through its callback, so changing the variable plays the screen's
    // end.
    bool screen = true;
    // Holds the move for 400 ms, long enough to catch the progress dialog and take the screen away
    // meanwhile.
    fake.delayNext(400, QStringLiteral("/rest/v1/rpc/create_account"));
    auto task = flow->run([&] { return screen; });
    dialogs->close(topId(), QStringLiteral("move"));
    pumpUntil([&] { return dialogs->openCount() == 1; });
    ASSERT_EQ(dialogs->openCount(), 1);
    EXPECT_EQ(topSource(), GuestMigrationFlow::kProgressDialog);
    screen = false;  // the screen goes while the sources move
    runTask(std::move(task));
    EXPECT_TRUE(runTask(guests->loadAccounts()).value().empty());
    EXPECT_EQ(dialogs->openCount(), 0);  // no result dialog, no progress dialog left behind
    // The flag is switched off even though the screen had gone.
    EXPECT_EQ(flags, (std::vector<bool>{true, false}));
}

}  // namespace
