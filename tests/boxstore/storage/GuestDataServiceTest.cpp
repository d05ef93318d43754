/*
 * Exercises the guest data service against in-memory storage and a hand-driven clock, from the
 * stored JSON document up to the results callers get. The fixture chains storage, store and
 * service, so a test can act through the service and then read the raw document, or plant a
 * document and watch the service react. Log lines are captured through a process-wide observer,
 * which lets the failure tests check what is written about an error. A table of operations paired
 * with their failure messages is run once against failing storage and once against a malformed
 * document. The remaining tests cover the session flag, account handling with its cascade, and the
 * per-account lists.
 */
#include "app/boxstore/storage/GuestDataService.h"
#include "tests/support/Coro.h"
#include "tests/support/FakeClock.h"

#include <gtest/gtest.h>

namespace brevlin {
namespace {

using test::runTask;

// Accounts from here share server, password and source kind, so two of them differ just in id,
// name, creation time and, when given, user. The last use starts empty, which lets the selection
// test see the stamp appear.
IptvAccount account(const char *id, int64_t createdSeconds, const char *user = "alice") {
    return IptvAccount{.id = id,
                       .name = QStringLiteral("Name ") + id,
                       .credentials = AccountCredentials{.username = user,
                                                         .password = "hunter2",
                                                         .serverUrl = "http://panel.example:8080",
                                                         .sourceType = AccountSourceType::xtream},
                       .createdAt = DateTime::fromMicros(createdSeconds * DateTime::kMicrosPerSecond, false),
                       .lastUsedAt = std::nullopt};
}

class GuestDataServiceTest : public ::testing::Test {
protected:
    // The observer is static and captures this fixture, so TearDown has to clear it; a line logged
    // later would otherwise be pushed into a destroyed vector.
    void SetUp() override {
        AppLogger::TEST_setLineObserver([this](const QString &line) { lines.push_back(line); });
    }
    void TearDown() override { AppLogger::TEST_setLineObserver({}); }

    // Unwraps a result or records a test failure with its message. The check is not fatal: after a
    // failure the test goes on with a default-built T, so T must be default constructible and
    // later checks may fail as a consequence.
    template <typename T>
    T ok(QCoro::Task<Result<T>> task) {
        auto r = runTask(std::move(task));
        EXPECT_TRUE(r.isSuccess()) << (r.isFailure() ? r.failure().message.toStdString() : "");
        return r.isSuccess() ? std::move(r).value() : T{};
    }
    // Reads what was really persisted, past the service. Something must have been saved before:
    // at() throws when the key is absent.
    Json storedDocument() const {
        return *parseJson(storage->values().at(GuestStore::kStorageKey).toUtf8());
    }
    // Writes straight into storage, past the store. The tests call it before the service's first
    // read, so no envelope cached earlier can hide the planted document.
    void storeDocument(const Json &document) {
        runTask(storage->write(GuestStore::kStorageKey, QString::fromUtf8(toJsonBytes(document))));
    }

    // Declaration order matters from here on: members are initialised top to bottom, the store
    // takes storage and clock, and the service takes the store.
    std::shared_ptr<MemoryProtectedStorage> storage = std::make_shared<MemoryProtectedStorage>();
    std::shared_ptr<test::FakeClock> clock = std::make_shared<test::FakeClock>();
    std::shared_ptr<GuestStore> store = std::make_shared<GuestStore>(storage, clock);
    // The service gets a callback that reads this flag at call time, so a test can flip it between
    // two calls without building a new service.
    bool signedIn = false;
    GuestDataService service{store, std::make_shared<AppLogger>(), [this] { return signedIn; }};
    std::vector<QString> lines;
};

// ---- failures and their messages --------------------------------------------------------------

struct FailureCase {
    const char *message;
    // Takes the service as an argument, so the table can be built without a fixture.
    std::function<QCoro::Task<QString>(GuestDataService &)> run;  // gives the failure message
};

// Reduces results of different value types to one string, so that the operations fit a single
// function type. An unexpected success gives a text that equals no expected message and therefore
// shows up as a mismatch. The task is taken by value because the coroutine frame must own it while
// it is awaited.
template <typename T>
QCoro::Task<QString> messageOf(QCoro::Task<Result<T>> task) {
    auto r = co_await task;
    co_return r.isFailure() ? r.failure().message : QStringLiteral("<success>");
}

// Pairs service operations with the message each must fail with. The lambdas are plain functions
// that hand back the task from messageOf, so their captures are not needed once the call has
// returned. The ids need not exist, since both users of the table make the read of the document
// itself fail.
std::vector<FailureCase> failureCases() {
    using S = GuestDataService;
    const auto m = StreamType::movie;
    return {
        {"Failed to read guest session", [](S &s) { return messageOf(s.isSessionActive()); }},
        {"Failed to start guest session", [](S &s) { return messageOf(s.startSession()); }},
        {"Failed to end guest session", [](S &s) { return messageOf(s.endSession()); }},
        {"Failed to discard guest data", [](S &s) { return messageOf(s.discardGuestData()); }},
        {"Failed to inspect guest data", [](S &s) { return messageOf(s.hasGuestData()); }},
        {"Failed to load guest accounts", [](S &s) { return messageOf(s.loadAccounts()); }},
        {"Failed to save guest account", [](S &s) { return messageOf(s.saveAccount(account("a", 1))); }},
        {"Failed to select guest account", [](S &s) { return messageOf(s.selectAccount("a")); }},
        {"Failed to delete guest account", [](S &s) { return messageOf(s.deleteAccount("a")); }},
        {"Failed to clear migrated guest source", [](S &s) { return messageOf(s.clearMigratedSource("a")); }},
        {"Failed to save guest category preference",
         [=](S &s) { return messageOf(s.saveCategoryVisibility("a", "c", m, true)); }},
        {"Failed to load guest category preferences", [](S &s) { return messageOf(s.loadCategoryVisibility("a")); }},
        {"Failed to save guest progress",
         [=](S &s) { return messageOf(s.saveProgress("a", 10, std::nullopt, "1", m, std::nullopt)); }},
        {"Failed to load guest progress", [](S &s) { return messageOf(s.loadProgress("a")); }},
        {"Failed to delete guest progress", [=](S &s) { return messageOf(s.deleteProgress("a", {"1"}, m)); }},
        {"Failed to save guest watch later", [=](S &s) { return messageOf(s.saveWatchLater("a", "1", m)); }},
        {"Failed to inspect guest watch later", [=](S &s) { return messageOf(s.isInWatchLater("a", "1", m)); }},
        {"Failed to load guest watch later", [](S &s) { return messageOf(s.loadWatchLater("a")); }},
        {"Failed to remove guest watch later", [=](S &s) { return messageOf(s.removeWatchLater("a", "1", m)); }},
        {"Failed to save guest favorite", [=](S &s) { return messageOf(s.saveFavorite("a", "1", m)); }},
        {"Failed to inspect guest favorite", [=](S &s) { return messageOf(s.isFavorite("a", "1", m)); }},
        {"Failed to load guest favorites", [](S &s) { return messageOf(s.loadFavorites("a")); }},
        {"Failed to remove guest favorite", [=](S &s) { return messageOf(s.removeFavorite("a", "1", m)); }},
    };
}

TEST_F(GuestDataServiceTest, UnreadableStorageFailsEveryOperationWithItsMessage) {
    // The failure mode stays on until it is changed, so each operation in the loop meets it.
    storage->failWith(ProtectedStorageErrorKind::unavailable);
    for (const auto &c : failureCases()) {
        SCOPED_TRACE(c.message);
        // Cleared for each case so that the count below proves one log line per operation, not a
        // running total.
        lines.clear();
        EXPECT_EQ(runTask(c.run(service)), QString::fromLatin1(c.message));
        ASSERT_EQ(lines.size(), 1u);
        // The line holds the operation's message and the name of the error type, and nothing after
        // that.
        EXPECT_EQ(lines[0], QStringLiteral("[critical] [@GuestDataService] ") + c.message + ": GuestStorageError");
    }
}

TEST_F(GuestDataServiceTest, MalformedDocumentFailsEveryOperationWithoutQuotingIt) {
    // The text in "active" makes the whole document a format error. Operations that never touch
    // the accounts therefore fail too, and the password sits in the document to show up in the log
    // if its content were ever quoted.
    storeDocument(Json{{"active", "yes"}, {"accounts", Json::array({{{"password", "hunter2"}}})}});
    for (const auto &c : failureCases()) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(runTask(c.run(service)), QString::fromLatin1(c.message));
    }
    // The lines are not cleared between cases here, so this looks at the output of the whole run.
    for (const auto &line : lines) EXPECT_FALSE(line.contains("hunter2")) << line.toStdString();
}

TEST_F(GuestDataServiceTest, MalformedRecordsFailOnlyTheOperationsThatBuildThem) {
    // The envelope itself is well formed: "active" is a bool and the lists hold objects. The
    // faults lie one level down, in an account with most fields missing and a favourite whose
    // creation time is no date, so they surface only when a record is built.
    storeDocument(Json{{"active", true},
                       {"accounts", Json::array({{{"id", "a"}, {"password", "hunter2"}}})},
                       {"favorites", Json::array({{{"id", "f"}, {"account_id", "a"}, {"stream_id", "1"},
                                                   {"stream_type", "movie"}, {"created_at", "yesterday"}}})}});
    // Succeeds because the presence of raw records is enough; the broken account is not turned
    // into an IptvAccount.
    EXPECT_TRUE(ok(service.hasGuestData()));
    EXPECT_EQ(runTask(service.loadAccounts()).failure().message, QStringLiteral("Failed to load guest accounts"));
    EXPECT_EQ(runTask(service.selectAccount("a")).failure().message, QStringLiteral("Failed to select guest account"));
    EXPECT_EQ(runTask(service.loadFavorites("a")).failure().message, QStringLiteral("Failed to load guest favorites"));
    // Matching compares the account, stream and type of the raw record, so the unusable
    // "yesterday" is never parsed.
    EXPECT_TRUE(ok(service.isFavorite("a", "1", StreamType::movie)));
    // The document has no watch later list, which reads as an empty one and not as an error.
    EXPECT_TRUE(ok(service.loadWatchLater("a")).empty());
    for (const auto &line : lines) EXPECT_FALSE(line.contains("hunter2")) << line.toStdString();
}

// ---- session ----------------------------------------------------------------------------------

TEST_F(GuestDataServiceTest, SignedInUserHasNoGuestSessionAndStorageIsNotRead) {
    storeDocument(Json{{"active", true}});
    signedIn = true;
    EXPECT_FALSE(ok(service.isSessionActive()));
    // The signed-in check comes before any storage access; reading first and discarding the answer
    // would raise this count.
    EXPECT_EQ(storage->readCount(), 0);
    // The synchronous query has three answers: false while signed in, no value until the document
    // has been read, and the stored flag after that. It never starts a read itself, which is why
    // the awaited isSessionActive call has to come before the last check.
    EXPECT_EQ(service.isGuestModeActive(), false);
    signedIn = false;
    EXPECT_EQ(service.isGuestModeActive(), std::nullopt) << "nothing read yet";
    EXPECT_TRUE(ok(service.isSessionActive()));
    EXPECT_EQ(service.isGuestModeActive(), true);
}

// Loads must not create the document as a side effect, so storage has to be still without entries
// after all of these calls.
TEST_F(GuestDataServiceTest, NothingStoredReadsEmptyAndWritesNothing) {
    EXPECT_FALSE(ok(service.isSessionActive()));
    EXPECT_FALSE(ok(service.hasGuestData()));
    EXPECT_TRUE(ok(service.loadAccounts()).empty());
    EXPECT_TRUE(ok(service.loadProgress("a")).empty());
    EXPECT_TRUE(ok(service.loadFavorites("a")).empty());
    EXPECT_TRUE(ok(service.loadCategoryVisibility("a")).empty());
    EXPECT_TRUE(storage->values().empty());
}

TEST_F(GuestDataServiceTest, UseCasesDriveTheSessionAndDiscardKeepsTheFlag) {
    auto logger = std::make_shared<AppLogger>();
    // The use cases want a shared pointer, but the service is a fixture member. The empty deleter
    // lends it out without ownership; a normal deleter would free a member object.
    auto shared = std::shared_ptr<GuestDataService>(&service, [](GuestDataService *) {});
    ok(StartGuestSession(shared, logger).call());
    EXPECT_TRUE(ok(IsGuestSessionActive(shared, logger).call()));
    ok(service.saveAccount(account("a", 1)));
    ok(service.saveFavorite("a", "1", StreamType::movie));
    EXPECT_TRUE(ok(HasGuestData(shared, logger).call()));
    // Discarding empties the records but leaves the session active; ending the session is a
    // separate step that clears the flag.
    ok(DiscardGuestData(shared, logger).call());
    EXPECT_FALSE(ok(HasGuestData(shared, logger).call()));
    EXPECT_TRUE(ok(service.loadFavorites("a")).empty());
    EXPECT_TRUE(ok(service.isSessionActive()));
    ok(EndGuestSession(shared, logger).call());
    EXPECT_FALSE(ok(service.isSessionActive()));
}

// ---- accounts ---------------------------------------------------------------------------------

TEST_F(GuestDataServiceTest, SavingAnAccountReplacesItAtTheEndAndLoadingOrdersByCreation) {
    ok(service.saveAccount(account("old", 100)));
    ok(service.saveAccount(account("new", 300)));
    // Saving under a known id removes the stored record and appends the new one. The list goes
    // from old, new to new, old, and its size stays at two.
    ok(service.saveAccount(account("old", 100).withName("Renamed")));
    const auto doc = storedDocument();
    ASSERT_EQ(doc["accounts"].size(), 2u);
    EXPECT_EQ(doc["accounts"][0]["id"], "new");
    EXPECT_EQ(doc["accounts"][1]["name"], "Renamed");
    const auto loaded = ok(service.loadAccounts());
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0].id, "new");
    EXPECT_EQ(loaded[1], account("old", 100).withName("Renamed"));
}

TEST_F(GuestDataServiceTest, SelectingStampsTheLastUseInPlace) {
    ok(service.saveAccount(account("a", 100)));
    ok(service.saveAccount(account("b", 200)));
    // Kept as raw text, so that the failed selection of an unknown id is shown to leave the
    // document unchanged to the last character.
    const auto before = storage->values().at(GuestStore::kStorageKey);
    EXPECT_EQ(runTask(service.selectAccount("zzz")).failure().message, QStringLiteral("Failed to select guest account"));
    EXPECT_EQ(storage->values().at(GuestStore::kStorageKey), before);

    const auto selected = ok(service.selectAccount("a"));
    // The fake clock stands still unless advanced, so the stamp can be compared for equality.
    EXPECT_EQ(selected.lastUsedAt, clock->now());
    const auto doc = storedDocument();
    // Unlike saving, selecting does not move the record: "a" was stored first and stays at index
    // 0.
    EXPECT_EQ(doc["accounts"][0]["id"], "a");
    EXPECT_EQ(doc["accounts"][0]["last_used_at"], toStd(clock->now().toIso()));
}

TEST_F(GuestDataServiceTest, DeletingAnAccountCascadesToItsRecordsOnly) {
    using F = std::function<QCoro::Task<Result<Unit>>(GuestDataService &, QString)>;
    // Both ways of dropping an account must have the same effect, so the body runs once for each.
    for (const F &remove : {F([](GuestDataService &s, QString id) { return s.deleteAccount(id); }),
                            F([](GuestDataService &s, QString id) { return s.clearMigratedSource(id); })}) {
        // Gives both accounts one record in each list, with differing stream types, so that a
        // missed cascade or one that hits the wrong account changes a count below.
        for (const char *id : {"a", "b"}) {
            ok(service.saveAccount(account(id, 1)));
            ok(service.saveFavorite(id, "1", StreamType::movie));
            ok(service.saveWatchLater(id, "1", StreamType::live));
            ok(service.saveProgress(id, 5, std::nullopt, "1", StreamType::movie, 90));
            ok(service.saveCategoryVisibility(id, "c", StreamType::series, false));
        }
        ok(remove(service, "a"));
        const auto doc = storedDocument();
        for (const char *list : {"accounts", "favorites", "watch_later", "continue_watching", "category_visibility"}) {
            SCOPED_TRACE(list);
            ASSERT_EQ(doc[list].size(), 1u);
            // An account row is identified by its own id, while rows of the other lists point to
            // their owner through account_id.
            EXPECT_EQ(doc[list][0].value(std::string(list) == "accounts" ? "id" : "account_id", ""), "b");
        }
        // Empties the document again so that the second way of removing starts from the same state
        // as the first.
        ok(service.deleteAccount("b"));
    }
}

// A match needs the same server, user and source kind; id, password and creation time play no
// part.
TEST_F(GuestDataServiceTest, FindsTheCloudAccountByServerUserAndKind) {
    const auto guestAccount = account("g", 1);
    auto otherPassword = account("x", 2);
    otherPassword.credentials.password = "different";
    auto otherKind = account("y", 3);
    otherKind.credentials.sourceType = AccountSourceType::stalker;
    // "y" is passed over for its kind. "x" matches in spite of its other password and is returned
    // before "z", which would match as well, so the first match in list order wins.
    EXPECT_EQ(GuestDataService::findMatchingGuestRecord(guestAccount, {otherKind, otherPassword, account("z", 4)})->id,
              "x");
    // One candidate differs in kind and the other in user, so nothing is returned.
    EXPECT_EQ(GuestDataService::findMatchingGuestRecord(guestAccount, {otherKind, account("w", 5, "bob")}),
              std::nullopt);
}

// ---- collections ------------------------------------------------------------------------------

TEST_F(GuestDataServiceTest, ProgressUpsertsByStreamAndType) {
    const auto first = ok(service.saveProgress("a", 10, QString("s1"), "7", StreamType::series, 600));
    clock->advance(std::chrono::seconds(30));
    // Same account, stream and type as before, so the stored record is updated: id and creation
    // time survive while position and update time are replaced.
    const auto second = ok(service.saveProgress("a", 40, std::nullopt, "7", StreamType::series, std::nullopt));
    EXPECT_EQ(second.id, first.id);
    EXPECT_EQ(second.createdAt, first.createdAt);
    EXPECT_EQ(second.updatedAt, clock->now());
    EXPECT_EQ(second.totalDuration, 600) << "a save without a total keeps the earlier one";
    EXPECT_EQ(second.seriesId, std::nullopt) << "the series id is always the given one";
    EXPECT_EQ(second.duration, 40);

    clock->advance(std::chrono::seconds(30));
    // The type is part of the key. Stream "7" as a movie is another record than "7" as a series
    // and gets its own id.
    const auto otherType = ok(service.saveProgress("a", 1, std::nullopt, "7", StreamType::movie, std::nullopt));
    EXPECT_NE(otherType.id, first.id);
    const auto loaded = ok(service.loadProgress("a"));
    ASSERT_EQ(loaded.size(), 2u);
    // The movie was saved at 60 s on the fake clock and the series last at 30 s.
    EXPECT_EQ(loaded[0], otherType) << "newest update first";
    EXPECT_EQ(loaded[1], second);
}

TEST_F(GuestDataServiceTest, GuestTimesAreStoredAsLocalIsoText) {
    // The time has non-zero microseconds, so a loss of precision on the way into the document
    // would be visible in the text.
    clock->setWallClock(DateTime::fromMicros(1'700'000'000'123'456LL, false));
    ok(service.saveProgress("a", 10, std::nullopt, "7", StreamType::movie, std::nullopt));
    const auto doc = storedDocument();
    const auto stamped = doc["continue_watching"][0]["created_at"].get<std::string>();
    EXPECT_EQ(stamped, toStd(clock->now().toIso()));
    // A trailing Z would mark the text as UTC; guest times are written without it.
    EXPECT_EQ(stamped.find('Z'), std::string::npos);
    EXPECT_NE(stamped.find(".123456"), std::string::npos);
    // A first save stamps creation and update with the same time.
    EXPECT_EQ(doc["continue_watching"][0]["updated_at"], stamped);
}

TEST_F(GuestDataServiceTest, DeletingProgressRemovesOnlyTheGivenIdsOfThatTypeAndAccount) {
    // The empty braces stand for "no total duration".
    for (const char *id : {"1", "2", "3"}) ok(service.saveProgress("a", 1, std::nullopt, id, StreamType::movie, {}));
    ok(service.saveProgress("a", 1, std::nullopt, "1", StreamType::series, {}));
    ok(service.saveProgress("b", 1, std::nullopt, "1", StreamType::movie, {}));
    // Of account "a", movies 1 and 2 go. Series 1 shares an id with a deleted movie and stays, as
    // do movie 3 and the movie of account "b".
    ok(service.deleteProgress("a", {"1", "2"}, StreamType::movie));
    std::vector<std::pair<QString, QString>> left;
    for (const auto &e : ok(service.loadProgress("a"))) left.emplace_back(e.streamId, toName(e.streamType));
    // The clock did not move between the saves, so the update times are equal and give no order to
    // rely on; sorting makes the comparison independent of it.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::pair<QString, QString>>{{"1", "series"}, {"3", "movie"}}));
    EXPECT_EQ(ok(service.loadProgress("b")).size(), 1u);
}

TEST_F(GuestDataServiceTest, FavouritesAndWatchLaterAddOnceAndMatchAnyTypeWithoutOne) {
    const auto first = ok(service.saveFavorite("a", "9", StreamType::live));
    // The second save returns the stored record, id included, and adds no row.
    const auto again = ok(service.saveFavorite("a", "9", StreamType::live));
    EXPECT_EQ(again, first);
    EXPECT_TRUE(first.id.startsWith("guest_"));
    EXPECT_EQ(storedDocument()["favorites"].size(), 1u);

    // Without a type the stream id alone decides within the account; with one, both must agree.
    EXPECT_TRUE(ok(service.isFavorite("a", "9", std::nullopt)));
    EXPECT_FALSE(ok(service.isFavorite("a", "9", StreamType::movie)));
    EXPECT_FALSE(ok(service.isInWatchLater("a", "9", std::nullopt))) << "the lists are apart";

    ok(service.saveWatchLater("a", "9", StreamType::live));
    clock->advance(std::chrono::seconds(1));
    ok(service.saveWatchLater("a", "9", StreamType::movie));
    const auto later = ok(service.loadWatchLater("a"));
    ASSERT_EQ(later.size(), 2u);
    EXPECT_EQ(later[0].streamType, StreamType::movie) << "newest first";
    // A removal without a type takes the live and the movie entry together.
    ok(service.removeWatchLater("a", "9", std::nullopt));
    EXPECT_TRUE(ok(service.loadWatchLater("a")).empty());
    // The stored favourite is live, so this finds nothing to remove and still succeeds.
    ok(service.removeFavorite("a", "9", StreamType::movie));
    EXPECT_TRUE(ok(service.isFavorite("a", "9", StreamType::live))) << "a typed removal keeps other types";
}

TEST_F(GuestDataServiceTest, CategoryVisibilityUpsertsByAccountTypeAndCategory) {
    // Account, type and category together form the key. The four saves leave three records, two of
    // them for account "a".
    const auto hidden = ok(service.saveCategoryVisibility("a", "c", StreamType::live, false));
    const auto shown = ok(service.saveCategoryVisibility("a", "c", StreamType::live, true));
    EXPECT_EQ(shown.id, hidden.id);
    EXPECT_TRUE(shown.isVisible);
    ok(service.saveCategoryVisibility("a", "c", StreamType::movie, false));
    ok(service.saveCategoryVisibility("b", "c", StreamType::live, false));
    const auto loaded = ok(service.loadCategoryVisibility("a"));
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0], shown) << "stored order";
    // The update replaced the flag in place, so the record is still at index 0, with these five
    // fields and no timestamps.
    EXPECT_EQ(storedDocument()["category_visibility"][0],
              (Json{{"id", toStd(hidden.id)}, {"account_id", "a"}, {"content_type", "live"}, {"category_id", "c"},
                    {"is_visible", true}}));
}

TEST_F(GuestDataServiceTest, OverlappingSavesAllLand) {
    // QCoro tasks start when called, so all three saves are under way before the first is awaited.
    // Each one reads, changes and rewrites the same document; without a queue in the store a later
    // write could drop an earlier change.
    auto a = service.saveFavorite("a", "1", StreamType::movie);
    auto b = service.saveFavorite("a", "2", StreamType::movie);
    auto c = service.saveWatchLater("a", "3", StreamType::movie);
    // Awaited in another order than started, which must not affect what lands.
    ok(std::move(c));
    ok(std::move(a));
    ok(std::move(b));
    EXPECT_EQ(ok(service.loadFavorites("a")).size(), 2u);
    EXPECT_EQ(ok(service.loadWatchLater("a")).size(), 1u);
}

}  // namespace
}  // namespace brevlin
