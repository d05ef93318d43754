// The collection repositories and use cases over the fake backend (two users) and over the guest
// store: the same calls answer the same way in both places, except where the guest store is
// documented to differ.
#include "app/collections/CategoryVisibilityController.h"
#include "app/collections/CollectionUseCases.h"
#include "platform/backend/SupabaseClient.h"
#include "tests/collections/Scripted.h"
#include "tests/support/Coro.h"
#include "tests/support/FakeClock.h"
#include "tests/support/backend/BackendTestClient.h"
#include "tests/support/backend/FakeBackend.h"

#include <gtest/gtest.h>

namespace brevlin::test {
namespace {

// Picks which side of the repositories a test drives. It is both the parameter of the
// CollectionStores suite and the argument of use().
enum class Store { cloud, guest };

// Wires real repositories and use cases over a fake backend and an in-memory guest store.
// Everything hangs on `current`: the repositories and the guest service look it up through lambdas
// at call time, so assigning it switches user or store without rebuilding anything. SetUp leaves
// it null, so a test must call use() or set it before expecting data.
class StoresFixture : public ::testing::Test {
protected:
    // Creates both users and signs ann in, but selects no store. The observer captures `this`,
    // which is why TearDown has to take it off again.
    void SetUp() override {
        AppLogger::TEST_setLineObserver([this](const QString &l) { lines.push_back(l); });
        ann = fake.addUser({QStringLiteral("ann@example.com"), QStringLiteral("ann-Secret-771")});
        bob = fake.addUser({QStringLiteral("bob@example.com"), QStringLiteral("bob-Secret-993")});
        annClient = signedIn("ann@example.com", "ann-Secret-771");
    }
    // Replaces the observer with an empty one, since the old lambda points at a fixture that is
    // about to be destroyed and other tests share the logger hook.
    void TearDown() override { AppLogger::TEST_setLineObserver({}); }

    // Switches the repositories to ann's cloud data or to a guest session. The ASSERT leaves only
    // this function: gtest skips the test when that happens within SetUp, but a test body that
    // called use() itself runs on.
    void use(Store store) {
        if (store == Store::cloud) {
            current = annClient;
        } else {
            // Cleared before the session starts, because the guest service's predicate reports a
            // signed-in user for as long as `current` has one.
            current = nullptr;
            ASSERT_TRUE(runTask(guest->startSession()).isSuccess());
        }
    }

    // Signs in with credentials that must match a user added in SetUp. A failed sign-in is
    // recorded but the client is still returned, so later calls in the test will fail as well.
    std::shared_ptr<SupabaseClient> signedIn(const char *email, const char *password) {
        auto c = clientOf(fake);
        EXPECT_TRUE(runTask(c->signInWithPassword(QString::fromLatin1(email), QString::fromLatin1(password))).isSuccess());
        return c;
    }
    // Runs a task to its end and unwraps the value. On failure it records the message and returns
    // a default T, so the test goes on with an empty value; this is why callers assert a list's
    // size before indexing into it.
    template <typename T>
    T ok(QCoro::Task<Result<T>> task) {
        auto r = runTask(std::move(task));
        EXPECT_TRUE(r.isSuccess()) << (r.isFailure() ? r.failure().message.toStdString() : "");
        return r.isSuccess() ? std::move(r).value() : T{};
    }
    // The counterpart of ok(): expects a failure and returns its message. An unexpected success
    // gives an empty string, which then also misses the caller's expected text.
    template <typename T>
    QString failure(QCoro::Task<Result<T>> task) {
        auto r = runTask(std::move(task));
        EXPECT_TRUE(r.isFailure());
        return r.isFailure() ? r.failure().message : QString();
    }
    int linesWith(const QString &part) const {
        return int(std::count_if(lines.begin(), lines.end(), [&](const QString &l) { return l.contains(part); }));
    }

    // Declared ahead of the clients: members are destroyed in reverse order, so the backend
    // outlives them.
    FakeBackend fake;
    // The user ids handed out by the fake, used to seed rows and to compare their user_id column.
    QString ann, bob;
    // annClient keeps ann's signed-in session for the whole test; `current` is the one the
    // repositories see, and null means that no cloud user is present.
    std::shared_ptr<SupabaseClient> annClient, current;
    // Shared by the guest store and by the progress and visibility cloud sources. The initialisers
    // below use the members above them, so the order of declaration matters.
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    // Held by the fixture so that a test can open a second guest store over the same data or alter
    // the stored document directly.
    std::shared_ptr<MemoryProtectedStorage> guestStorage = std::make_shared<MemoryProtectedStorage>();
    std::shared_ptr<const AppLogger> logger = std::make_shared<AppLogger>();
    // The lambda tells the service whether a cloud user is signed in, and it is evaluated when
    // asked, not when the service is built.
    std::shared_ptr<GuestDataService> guest = std::make_shared<GuestDataService>(
        std::make_shared<GuestStore>(guestStorage, clock), logger, [this] { return current && current->currentUser(); });
    // Reads the member on each call instead of copying the pointer, so repositories built here
    // follow later changes of `current`.
    BackendClientGetter backend = [this]() -> std::shared_ptr<BackendClient> { return current; };
    std::shared_ptr<FavoritesRepository> favorites = std::make_shared<FavoritesRepository>(
        std::make_shared<FavoritesCloudSource>(backend, logger), guest, logger);
    std::shared_ptr<WatchLaterRepository> watchLater = std::make_shared<WatchLaterRepository>(
        std::make_shared<WatchLaterCloudSource>(backend, logger), guest, logger);
    std::shared_ptr<ContinueWatchingRepository> progress = std::make_shared<ContinueWatchingRepository>(
        std::make_shared<ContinueWatchingCloudSource>(backend, logger, clock), guest, logger);
    std::shared_ptr<CategoryVisibilityRepository> visibility = std::make_shared<CategoryVisibilityRepository>(
        std::make_shared<CategoryVisibilityCloudSource>(backend, logger, clock), guest, logger);
    // Every log line since SetUp, in order. Tests compare its size before and after a call to
    // count what that call logged.
    std::vector<QString> lines;
};

// Runs each TEST_P once per Store value, with the store already chosen when the body starts.
class CollectionStores : public StoresFixture, public ::testing::WithParamInterface<Store> {
protected:
    // The base must run first, as use() copies the annClient that it creates.
    void SetUp() override {
        StoresFixture::SetUp();
        use(GetParam());
    }
    // Moves both clocks on, so that the next record is newer (the fake stamps with real time).
    void later() {
        clock->advance(std::chrono::seconds(5));
        // A real pause is needed as well: without it two rows could get the same stamp and
        // newest-first order would be undecided.
        spin(std::chrono::milliseconds(3));
    }

    // One scenario for both list repositories, which differ only in their tag. It adds three
    // distinct items and removes one, so it leaves "20" under acc-1 and "30" under acc-2; the
    // cloud test counts on exactly those two rows.
    template <typename Tag>
    void exerciseList(StreamListRepository<Tag> &repo) {
        const QString acc = QStringLiteral("acc-1");
        const auto first = ok(repo.add(acc, QStringLiteral("10"), StreamType::movie));
        later();
        ok(repo.add(acc, QStringLiteral("20"), StreamType::live));
        later();
        // Repeated after "20" on purpose: if adding again renewed the creation time, "10" would
        // move to the front of the list checked below.
        const auto again = ok(repo.add(acc, QStringLiteral("10"), StreamType::movie));
        EXPECT_EQ(again.id, first.id) << "the same item is stored once";
        // Belongs to another account, so it must not show up when acc-1 is loaded.
        ok(repo.add(QStringLiteral("acc-2"), QStringLiteral("30"), StreamType::movie));

        auto listed = ok(repo.load(acc));
        ASSERT_EQ(listed.size(), 2u);
        EXPECT_EQ(listed[0].streamId, "20") << "newest created first";
        EXPECT_EQ(listed[1].streamId, "10");
        EXPECT_EQ(listed[1].streamType, StreamType::movie);

        EXPECT_TRUE(ok(repo.contains(acc, QStringLiteral("10"), StreamType::movie)));
        EXPECT_TRUE(ok(repo.contains(acc, QStringLiteral("10"), std::nullopt))) << "any kind without a type";
        EXPECT_FALSE(ok(repo.contains(acc, QStringLiteral("10"), StreamType::series)));
        EXPECT_FALSE(ok(repo.contains(QStringLiteral("acc-2"), QStringLiteral("10"), std::nullopt)));

        // Removing a kind that is not stored succeeds and changes nothing; the stream id alone
        // does not select the entry.
        ok(repo.remove(acc, QStringLiteral("10"), StreamType::series));
        EXPECT_TRUE(ok(repo.contains(acc, QStringLiteral("10"), StreamType::movie))) << "another kind is not touched";
        ok(repo.remove(acc, QStringLiteral("10"), StreamType::movie));
        listed = ok(repo.load(acc));
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(listed[0].streamId, "20");
    }
};

TEST_P(CollectionStores, FavouritesAndWatchLaterAddContainOrderAndRemove) {
    exerciseList(*favorites);
    exerciseList(*watchLater);
    if (GetParam() == Store::cloud) {
        // The count covers both accounts: "20" of acc-1 and "30" of acc-2.
        EXPECT_EQ(fake.rows(QStringLiteral("favorites")).size(), 2u);
        EXPECT_EQ(fake.rows(QStringLiteral("watch_later")).size(), 2u);
    }
}

// Checks that saving the same account, stream and kind updates one record, and that the update
// time, not the creation time, sets the order.
TEST_P(CollectionStores, ProgressIsUpsertedPerItemAndListedNewestUpdatedFirst) {
    const QString acc = QStringLiteral("acc-1");
    const auto first = ok(progress->save(acc, QStringLiteral("m1"), StreamType::movie, std::nullopt, 30, 5400));
    later();
    ok(progress->save(acc, QStringLiteral("e1"), StreamType::series, QStringLiteral("s9"), 10, std::nullopt));
    later();
    // Saves m1 again with a new position and no total. The record keeps its id and creation time
    // but becomes the most recently updated, so it overtakes e1.
    const auto updated = ok(progress->save(acc, QStringLiteral("m1"), StreamType::movie, std::nullopt, 90, std::nullopt));
    EXPECT_EQ(updated.id, first.id);
    EXPECT_EQ(updated.createdAt, first.createdAt);
    EXPECT_EQ(updated.duration, 90);
    // The cloud upsert sends the missing total as null and clears it; the guest store keeps it.
    EXPECT_EQ(updated.totalDuration, GetParam() == Store::cloud ? std::nullopt : std::optional<int64_t>(5400));

    auto listed = ok(progress->load(acc));
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].streamId, "m1");
    EXPECT_EQ(listed[1].seriesId, std::optional<QString>("s9"));

    // Names both ids but only the series kind. m1 is a movie, so it has to stay.
    ok(progress->remove(acc, {QStringLiteral("e1"), QStringLiteral("m1")}, StreamType::series));
    listed = ok(progress->load(acc));
    ASSERT_EQ(listed.size(), 1u) << "only the series entry of those ids goes";
    EXPECT_EQ(listed[0].streamId, "m1");
}

// Three saves make two records: the third has the category and kind of the first and overwrites
// it, while the movie record with the same category id is separate.
TEST_P(CollectionStores, CategoryVisibilityIsOneRecordPerCategoryAndKind) {
    const QString acc = QStringLiteral("acc-1");
    ok(visibility->save(acc, QStringLiteral("12"), StreamType::live, false));
    ok(visibility->save(acc, QStringLiteral("12"), StreamType::movie, false));
    const auto saved = ok(visibility->save(acc, QStringLiteral("12"), StreamType::live, true));
    EXPECT_TRUE(saved.isVisible);
    const auto listed = ok(visibility->load(acc));
    ASSERT_EQ(listed.size(), 2u);
    // One comparison covers both records: live must be visible (true == true) and movie hidden
    // (false == false).
    for (const auto &e : listed) EXPECT_EQ(e.isVisible, e.contentType == StreamType::live) << toName(e.contentType).toStdString();
}

TEST_P(CollectionStores, AnIdThatLooksLikeAFilterSelectsOnlyItself) {
    const QString acc = QStringLiteral("acc-1");
    // Holds characters with a meaning in query strings and id lists. Taken apart at the comma it
    // could match other items, so "1" and "2" are stored beside it as bystanders.
    const QString tricky = QStringLiteral("1,2)&x=");
    ok(favorites->add(acc, QStringLiteral("1"), StreamType::movie));
    ok(favorites->add(acc, QStringLiteral("2"), StreamType::movie));
    ok(favorites->add(acc, tricky, StreamType::movie));
    EXPECT_TRUE(ok(favorites->contains(acc, tricky, StreamType::movie)));
    ok(favorites->remove(acc, tricky, StreamType::movie));
    // Three were added and one removed; fewer than two would mean that the id had matched a
    // neighbour.
    EXPECT_EQ(ok(favorites->load(acc)).size(), 2u);

    ok(progress->save(acc, QStringLiteral("1"), StreamType::movie, std::nullopt, 1, std::nullopt));
    ok(progress->save(acc, tricky, StreamType::movie, std::nullopt, 1, std::nullopt));
    // Progress is removed by a list of ids, a different path from the single id above, so it gets
    // its own check.
    ok(progress->remove(acc, {tricky}, StreamType::movie));
    const auto left = ok(progress->load(acc));
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].streamId, "1");
}

TEST_P(CollectionStores, ListsSurviveARestartAndFollowTheUserToASecondInstance) {
    const QString acc = QStringLiteral("acc-1");
    ok(favorites->add(acc, QStringLiteral("10"), StreamType::movie));
    ok(progress->save(acc, QStringLiteral("10"), StreamType::movie, std::nullopt, 42, 100));

    // Another program instance: a client of its own (another profile folder) for the cloud, a new
    // guest store over the same protected storage for the guest.
    std::shared_ptr<SupabaseClient> otherClient;
    // The predicate reads otherClient by reference, as it is assigned only afterwards and stays
    // null in the guest run. This service never starts a session, so the guest run also relies on
    // the session being found in the shared storage.
    auto otherGuest = std::make_shared<GuestDataService>(std::make_shared<GuestStore>(guestStorage, clock), logger,
                                                         [&] { return otherClient != nullptr; });
    if (GetParam() == Store::cloud) otherClient = signedIn("ann@example.com", "ann-Secret-771");
    BackendClientGetter otherBackend = [&]() -> std::shared_ptr<BackendClient> { return otherClient; };
    // Built from new sources and services, so whatever it lists must come from the backend or the
    // protected storage and not from the first instance's memory.
    FavoritesRepository otherFavorites(std::make_shared<FavoritesCloudSource>(otherBackend, logger), otherGuest, logger);
    ContinueWatchingRepository otherProgress(std::make_shared<ContinueWatchingCloudSource>(otherBackend, logger, clock),
                                             otherGuest, logger);
    const auto listed = ok(otherFavorites.load(acc));
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].streamId, "10");
    const auto watched = ok(otherProgress.load(acc));
    ASSERT_EQ(watched.size(), 1u);
    EXPECT_EQ(watched[0].duration, 42);
}

// The lambda supplies the test name suffix, so a failure reads as "cloud" or "guest" instead of an
// index. gtest requires these suffixes to be unique.
INSTANTIATE_TEST_SUITE_P(BothStores, CollectionStores, ::testing::Values(Store::cloud, Store::guest),
                         [](const auto &info) { return info.param == Store::cloud ? "cloud" : "guest"; });

// ---- cloud only ----------------------------------------------------------------------------------

using CloudStore = StoresFixture;

TEST_F(CloudStore, AnotherUsersRowsNeverAppear) {
    use(Store::cloud);
    const QString acc = QStringLiteral("acc-1");
    // Same account id and stream id as ann's calls below, so only user_id tells the rows apart.
    fake.seedRow(QStringLiteral("favorites"), Json{{"user_id", toStd(bob)}, {"account_id", "acc-1"}, {"stream_id", "66"},
                                                   {"stream_type", "movie"}});
    fake.seedRow(QStringLiteral("continue_watching"),
                 Json{{"user_id", toStd(bob)}, {"account_id", "acc-1"}, {"stream_id", "66"}, {"stream_type", "movie"},
                      {"series_id", nullptr}, {"duration", 5}, {"total_duration", nullptr}});
    EXPECT_TRUE(ok(favorites->load(acc)).empty());
    EXPECT_FALSE(ok(favorites->contains(acc, QStringLiteral("66"), std::nullopt)));
    EXPECT_TRUE(ok(progress->load(acc)).empty());
    // Ann adds and removes the very item bob has. The add must make a row of her own, and the
    // remove must take only that one.
    ok(favorites->add(acc, QStringLiteral("66"), StreamType::movie));
    ok(favorites->remove(acc, QStringLiteral("66"), StreamType::movie));
    // The fake returns the rows of all users, which lets the test see bob's row while ann is
    // signed in.
    const Json rows = fake.rows(QStringLiteral("favorites"));
    ASSERT_EQ(rows.size(), 1u) << "bob's row is left alone";
    EXPECT_EQ(rows[0]["user_id"], toStd(bob));
}

TEST_F(CloudStore, LoadsAtMostTheTwoHundredNewestProgressRows) {
    use(Store::cloud);
    // Update times are one second apart and rise with i, so stream "204" is the newest. The cast
    // to 64 bits comes before the multiplication, because the microsecond value does not fit in 32
    // bits.
    for (int i = 0; i < 205; ++i)
        fake.seedRow(QStringLiteral("continue_watching"),
                     Json{{"user_id", toStd(ann)}, {"account_id", "acc-1"}, {"stream_id", std::to_string(i)},
                          {"stream_type", "movie"}, {"series_id", nullptr}, {"duration", i}, {"total_duration", nullptr},
                          {"updated_at", toStd(DateTime::fromMicros(int64_t(1'700'000'000 + i) * 1'000'000).toIso())}});
    const auto listed = ok(progress->load(QStringLiteral("acc-1")));
    // Of 0 to 204 the five oldest, 0 to 4, fall outside the limit, so the list runs from "204"
    // down to "5".
    ASSERT_EQ(listed.size(), 200u);
    EXPECT_EQ(listed.front().streamId, "204");
    EXPECT_EQ(listed.back().streamId, "5");
}

// One unreadable row makes the whole load fail; it is not skipped or rounded into something
// usable.
TEST_F(CloudStore, RowsThatDoNotParseFailTheQuery) {
    use(Store::cloud);
    struct Case {
        const char *what;
        Json duration;
        const char *streamType;
    };
    // 12.5 has a fraction, 18446744073709551615 is above the largest signed 64-bit value, and "12"
    // is a string even though its text is a number.
    for (const Case &c : {Case{"a fraction", 12.5, "movie"}, Case{"beyond 64 bits", Json(18446744073709551615ULL), "movie"},
                          Case{"a text", "12", "movie"}}) {
        // Empties the table so that each case stands on its own row; a bad row left from the case
        // before would cause the same failure.
        fake.deleteRows(QStringLiteral("continue_watching"), [](const Json &) { return true; });
        fake.seedRow(QStringLiteral("continue_watching"),
                     Json{{"user_id", toStd(ann)}, {"account_id", "acc-1"}, {"stream_id", "1"}, {"stream_type", c.streamType},
                          {"series_id", nullptr}, {"duration", c.duration}, {"total_duration", nullptr}});
        EXPECT_EQ(failure(progress->load(QStringLiteral("acc-1"))), "Failed to load continue watching") << c.what;
    }
    // A whole number sent as a real, and an unknown kind, read as they should.
    fake.deleteRows(QStringLiteral("continue_watching"), [](const Json &) { return true; });
    fake.seedRow(QStringLiteral("continue_watching"),
                 Json{{"user_id", toStd(ann)}, {"account_id", "acc-1"}, {"stream_id", "1"}, {"stream_type", "episode"},
                      {"series_id", nullptr}, {"duration", 12.0}, {"total_duration", nullptr}});
    const auto listed = ok(progress->load(QStringLiteral("acc-1")));
    ASSERT_EQ(listed.size(), 1u);
    // 12.0 has no fraction and is accepted as 12, unlike 12.5 above. The kind "episode" falls back
    // to movie instead of failing the query.
    EXPECT_EQ(listed[0].duration, 12);
    EXPECT_EQ(listed[0].streamType, StreamType::movie);
}

TEST_F(CloudStore, WithoutAUserOrGuestSessionEveryCallNeedsASignIn) {
    // No guest session has been started either, since this test does not call use(), so neither
    // store is available.
    current = nullptr;
    const QString acc = QStringLiteral("acc-1");
    struct Case {
        QString expected;
        std::function<QString()> call;
    };
    // One call per repository, as each has its own sign-in text. The calls are wrapped in lambdas
    // so that they run inside the loop, between the two log counts.
    const std::vector<Case> cases{
        {"You need to sign in to use your favorites", [&] { return failure(favorites->load(acc)); }},
        {"You need to sign in to use your watch later list",
         [&] { return failure(watchLater->add(acc, QStringLiteral("1"), StreamType::movie)); }},
        {"You need to sign in to track your progress",
         [&] { return failure(progress->save(acc, QStringLiteral("1"), StreamType::movie, std::nullopt, 1, std::nullopt)); }},
        {"You need to sign in to customize categories", [&] { return failure(visibility->load(acc)); }},
    };
    // Starts the count afresh, so the zero expected below speaks only of these calls.
    fake.clearRequests();
    for (const auto &c : cases) {
        // Each refused call must log exactly one line: no silent refusal and no double report from
        // the layers it passes.
        const int before = int(lines.size());
        EXPECT_EQ(c.call(), c.expected);
        EXPECT_EQ(int(lines.size()) - before, 1) << c.expected.toStdString();
    }
    EXPECT_EQ(fake.requestCount(QStringLiteral("/rest/v1")), 0);
    // An empty delete asks nothing of the session.
    EXPECT_TRUE(runTask(progress->remove(acc, {}, StreamType::movie)).isSuccess());
}

// ---- guest only ----------------------------------------------------------------------------------

TEST_F(CloudStore, GuestNumbersThatAreNotWholeOrInRangeFailTheRead) {
    use(Store::guest);
    // Saves a valid record first, so that the document altered below has the real stored shape and
    // differs in one number only.
    ok(progress->save(QStringLiteral("acc-1"), QStringLiteral("1"), StreamType::movie, std::nullopt, 5, std::nullopt));
    const Json stored = *parseJson(guestStorage->values().at(GuestStore::kStorageKey).toUtf8());
    // A fraction, a whole number above the signed 64-bit range, and a whole number far beyond any
    // integer type.
    for (const Json &bad : {Json(12.5), Json(18446744073709551615ULL), Json(1e300)}) {
        // Starts from the intact document each time, so the bad values do not build on each other.
        Json document = stored;
        document["continue_watching"][0]["duration"] = bad;
        runTask(guestStorage->write(GuestStore::kStorageKey, QString::fromUtf8(toJsonBytes(document))));
        // A new service over a new store has to read the altered document from storage, whatever
        // the first service still holds in memory.
        GuestDataService fresh(std::make_shared<GuestStore>(guestStorage, clock), logger, [] { return false; });
        EXPECT_EQ(failure(fresh.loadProgress(QStringLiteral("acc-1"))), "Failed to load guest progress") << bad.dump();
    }
}

// ---- use cases -----------------------------------------------------------------------------------

TEST_F(CloudStore, UseCasesRefuseIncompleteParametersBeforeAnyStore) {
    // With ann signed in, a refusal can only come from the parameter checks and not from a missing
    // session.
    use(Store::cloud);
    LoadFavorites loadFavorites(favorites, logger);
    ToggleFavorite toggleFavorite(favorites, logger);
    SaveProgress saveProgress(progress, logger);
    DeleteProgress deleteProgress(progress, logger);
    SaveCategoryVisibility saveVisibility(visibility, logger);
    fake.clearRequests();
    struct Case {
        QString expected;
        std::function<QString()> call;
    };
    // Covers both missing parameters and present ones with an empty field. The delete case passes
    // two blank ids: the list is not empty, yet it must count as having no id.
    const std::vector<Case> cases{
        {"An account id is required", [&] { return failure(loadFavorites.call(std::nullopt)); }},
        {"An account id is required", [&] { return failure(loadFavorites.call(AccountIdParams{})); }},
        {"An account id and stream id are required",
         [&] { return failure(toggleFavorite.call(CollectionToggleParams{"acc", "", StreamType::movie, {}})); }},
        {"Duration cannot be negative",
         [&] { return failure(saveProgress.call(ProgressSaveParams{"acc", "1", StreamType::movie, {}, -1, {}})); }},
        {"At least one stream id is required",
         [&] { return failure(deleteProgress.call(ProgressDeleteParams{"acc", {"", ""}, StreamType::movie})); }},
        {"An account id and category id are required",
         [&] { return failure(saveVisibility.call(CategoryVisibilitySaveParams{"acc", StreamType::live, "", false})); }},
    };
    for (const auto &c : cases) EXPECT_EQ(c.call(), c.expected);
    // The refusals have to come before the repositories are reached, so no table request may have
    // been sent.
    EXPECT_EQ(fake.requestCount(QStringLiteral("/rest/v1")), 0);
    // Zero is the lowest duration allowed, next to the refused -1, and it goes through to the
    // store.
    EXPECT_TRUE(runTask(saveProgress.call(ProgressSaveParams{"acc", "1", StreamType::movie, {}, 0, {}})).isSuccess());
}

TEST_F(CloudStore, ToggleWithoutAWantedStateFlipsTheStoredMembership) {
    use(Store::cloud);
    ToggleWatchLater toggle(watchLater, logger);
    // Without a wanted state the use case has to look up the stored membership and choose the
    // opposite, so the same parameters first add and then remove.
    const CollectionToggleParams flip{"acc-1", "42", StreamType::series, std::nullopt};
    const auto added = ok(toggle.call(flip));
    EXPECT_TRUE(added.isMember);
    ASSERT_TRUE(added.entry);
    EXPECT_EQ(added.entry->streamId, "42");
    EXPECT_FALSE(ok(toggle.call(flip)).isMember);
    EXPECT_TRUE(ok(watchLater->load(QStringLiteral("acc-1"))).empty());
    // With a wanted state the result no longer depends on what is stored: two calls both report
    // membership and leave one entry.
    auto wantedTrue = flip;
    wantedTrue.wanted = true;
    EXPECT_TRUE(ok(toggle.call(wantedTrue)).isMember);
    EXPECT_TRUE(ok(toggle.call(wantedTrue)).isMember) << "wanted true adds again, once";
    EXPECT_EQ(ok(watchLater->load(QStringLiteral("acc-1"))).size(), 1u);
}

// ---- the category-visibility controller over the cloud -------------------------------------------

TEST_F(CloudStore, AHiddenCategoryStaysHiddenOnReloadForItsUserOnly) {
    use(Store::cloud);
    // A controller as the program builds it, over the store of whichever client is current.
    auto controllerFor = [&] {
        // Each controller gets its own selection object and shares only the visibility repository,
        // so what a second controller knows about hidden categories comes from the store.
        auto selection = std::make_shared<ScriptedSelection>();
        selection->withAccount = IptvAccount{.id = "acc-1"};
        return std::make_unique<CategoryVisibilityController>(CategoryVisibilityController::Services{
            std::make_shared<LoadCategoryVisibility>(visibility, logger),
            std::make_shared<SaveCategoryVisibility>(visibility, logger),
            [](AccountCredentials) -> QCoro::Task<Result<CatalogCategories>> {
                // A fixed catalogue that ignores the credentials. It has live categories only, and
                // one of them has an id that looks like a filter.
                CatalogCategories lists;
                lists.liveCategories = {MediaCategory{Text(QStringLiteral("12")), Text(QStringLiteral("News"))},
                                        MediaCategory{Text(QStringLiteral("1,2)&x=")), Text(QStringLiteral("Odd"))}};
                co_return Result<CatalogCategories>::success(lists);
            },
            logger, {}, selection});
    };
    auto first = controllerFor();
    runTask(first->load());
    ASSERT_TRUE(first->isLoaded());
    EXPECT_TRUE(isCategoryVisible(first->state(), StreamType::live, "12"));
    // Hidden and left so, while "12" is hidden and then shown again. Showing it keeps its record
    // with the visible flag set, which is why two rows are expected at the end.
    runTask(first->setVisibility(QStringLiteral("1,2)&x="), StreamType::live, false));
    runTask(first->setVisibility(QStringLiteral("12"), StreamType::live, false));
    runTask(first->setVisibility(QStringLiteral("12"), StreamType::live, true));

    auto reloaded = controllerFor();
    runTask(reloaded->load());
    ASSERT_TRUE(reloaded->isLoaded());
    EXPECT_FALSE(isCategoryVisible(reloaded->state(), StreamType::live, "1,2)&x="));
    EXPECT_TRUE(isCategoryVisible(reloaded->state(), StreamType::live, "12"));
    // The catalogue has no movie category with this id; the check shows that a hidden live id does
    // not hide the same id under another kind.
    EXPECT_TRUE(isCategoryVisible(reloaded->state(), StreamType::movie, "1,2)&x=")) << "hidden for live only";
    EXPECT_EQ(fake.rows(QStringLiteral("category_visibility")).size(), 2u) << "one row per category and kind";

    // The same repository now answers for bob, as its getter reads `current` anew. The account id
    // stays acc-1, so only the user differs.
    current = signedIn("bob@example.com", "bob-Secret-993");
    auto bobs = controllerFor();
    runTask(bobs->load());
    // Asserted first, because the line below takes the loaded state out and an empty hidden set
    // means something only after a successful load.
    ASSERT_TRUE(bobs->isLoaded());
    EXPECT_TRUE(std::get<CategoryVisibilityState>(bobs->state()).hidden.isEmpty()) << "ann's choice never reaches bob";
}

}  // namespace
}  // namespace brevlin::test
