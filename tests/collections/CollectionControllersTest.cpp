// The collection controllers against scripted use cases: the order in which the backend answers
// is the test's to choose.
#include "app/collections/CategoryVisibilityController.h"
#include "app/collections/CollectionControllers.h"
#include "tests/collections/Scripted.h"
#include "tests/support/Coro.h"
#include "tests/support/FakeClock.h"

#include <gtest/gtest.h>

namespace brevlin::test {
namespace {

using Entries = std::vector<FavoriteEntry>;
using LoadCase = ScriptedUseCase<std::optional<AccountIdParams>, Entries>;
using ToggleCase = ScriptedUseCase<std::optional<CollectionToggleParams>, CollectionToggleOutcome<FavoriteTag>>;

// The creation time is given in seconds to keep the tests readable; it decides which favourite is
// the newer one.
FavoriteEntry favourite(const char *streamId, int64_t createdSeconds = 10, StreamType type = StreamType::movie) {
    return FavoriteEntry{QStringLiteral("f-") + streamId, QStringLiteral("u"), QStringLiteral("acc-1"), streamId, type,
                         DateTime::fromMicros(createdSeconds * DateTime::kMicrosPerSecond)};
}

// Lets coroutines that are ready to continue run for a moment. It does not move the fake clock, so
// settling never makes a list stale.
void settle() { spin(std::chrono::milliseconds(5)); }

class ControllerFixture : public ::testing::Test {
protected:
    // The observer is global and captures this fixture, so TearDown has to remove it before the
    // fixture is destroyed. A derived SetUp must call this one or logged() finds nothing.
    void SetUp() override { AppLogger::TEST_setLineObserver([this](const QString &l) { lines.push_back(l); }); }
    void TearDown() override { AppLogger::TEST_setLineObserver({}); }
    bool logged(const QString &part) const {
        return std::any_of(lines.begin(), lines.end(), [&](const QString &l) { return l.contains(part); });
    }

    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<ScriptedSelection> selection = std::make_shared<ScriptedSelection>();
    std::vector<QString> lines;
    std::vector<std::pair<QString, Json>> events;
};

class FavoritesControllerTest : public ControllerFixture {
protected:
    std::shared_ptr<LoadCase> load = std::make_shared<LoadCase>();
    std::shared_ptr<ToggleCase> toggle = std::make_shared<ToggleCase>();
    // Built from the clock, the selection and the use cases, so it has to stay below them. Events
    // are copied into the fixture's list for the tests to compare.
    FavoritesController controller{FavoritesController::Services{
        clock, load, toggle, std::make_shared<AppLogger>(), [this](QString n, Json p) { events.emplace_back(n, p); }, selection}};

    // Loads the list and answers with these items.
    void loadWith(Entries items) {
        // Starts the load first and then waits until the newest call is open. Checking the count
        // alone would not do on a second use, where an already answered call would satisfy it.
        // Finally the task is run to its end, so the list is in place on return.
        auto task = controller.load();
        ASSERT_TRUE(spinUntil([&] { return load->count() > 0 && !load->calls.back()->answered.isDone(); }));
        load->succeed(load->count() - 1, std::move(items));
        runTask(std::move(task));
    }
    // std::get throws when the state is not the loaded one, so a test stops there instead of
    // reading a wrong state.
    const FavoritesLoaded &loaded() const { return std::get<FavoritesLoaded>(controller.state()); }
    // The first value is the state after the toggle. Creation time 99 is later than the default
    // 10, so an added favourite belongs at the front of the list.
    static CollectionToggleOutcome<FavoriteTag> added(const char *id) { return {true, favourite(id, 99)}; }
    static CollectionToggleOutcome<FavoriteTag> removed() { return {false, std::nullopt}; }
};

TEST_F(FavoritesControllerTest, LoadOutcomes) {
    // No account: the error, and the gate opens again.
    selection->available.reset();
    runTask(controller.load());
    EXPECT_EQ(controller.state(), FavoritesState{FavoritesError{"No source selected"}});
    // The missing account is noticed before the backend is asked.
    EXPECT_EQ(load->count(), 0u);

    // A failure without a list on screen is the error state, with the default text when empty.
    controller.reset();
    selection->available = QStringLiteral("acc-1");
    // An empty message is replaced by the default text on screen, while the log line keeps its
    // prefix with nothing after it.
    load->reply = [](const auto &) { return Result<Entries>::failure(Failure{}); };
    runTask(controller.load());
    EXPECT_EQ(controller.state(), FavoritesState{FavoritesError{"Failed to load favorites"}});
    EXPECT_TRUE(logged("Failed to load favorites: "));

    // A success shows the items with their keys in order; a later failure keeps them.
    load->reply = [](const auto &) { return Result<Entries>::success({favourite("7"), favourite("3", 5, StreamType::live)}); };
    runTask(controller.load());
    // A key is the content type, a colon and the stream id, so a movie and a channel with the same
    // id stay apart.
    EXPECT_EQ(loaded().keys, (QStringList{"movie:7", "live:3"}));
    EXPECT_EQ(load->params(load->count() - 1)->accountId, "acc-1");
    // With a list already shown, a failure is only logged; replacing the state by an error would
    // take the list off the screen.
    load->reply = [](const auto &) { return Result<Entries>::failure(Failure{"offline"}); };
    runTask(controller.load());
    EXPECT_EQ(loaded().keys, (QStringList{"movie:7", "live:3"}));
    EXPECT_TRUE(logged("Failed to load favorites: offline"));
}

TEST_F(FavoritesControllerTest, RefreshGateOpensAfterThreeHundredSecondsOrAFailure) {
    load->reply = [](const auto &) { return Result<Entries>::success({}); };
    controller.refreshIfStale();
    settle();
    EXPECT_EQ(load->count(), 1u);
    // The gate is measured from the successful load at 0 s: at 299 s the list still counts as
    // fresh, at 300 s it is loaded again.
    clock->advance(std::chrono::seconds(299));
    controller.refreshIfStale();
    settle();
    EXPECT_EQ(load->count(), 1u);
    clock->advance(std::chrono::seconds(1));
    controller.refreshIfStale();
    settle();
    EXPECT_EQ(load->count(), 2u);
    load->reply = [](const auto &) { return Result<Entries>::failure(Failure{"down"}); };
    // forceLoad ignores the gate and makes the third call, which fails. The refresh right after it
    // makes the fourth although no time has passed.
    controller.forceLoad();
    settle();
    controller.refreshIfStale();
    settle();
    EXPECT_EQ(load->count(), 4u) << "a failed load does not close the gate";
}

TEST_F(FavoritesControllerTest, OptimisticToggleShowsAtOnceAndRevertsOnFailure) {
    loadWith({favourite("1")});

    // An add flips the key before any call answers; its success puts the entry in the items.
    auto add = controller.toggle(QStringLiteral("2"), StreamType::movie);
    settle();
    EXPECT_TRUE(loaded().hasKey("movie:2"));
    ASSERT_EQ(toggle->count(), 1u);
    // The controller sends the wanted state, worked out from the shown keys, and not a plain
    // "flip". Item 2 was not in the list, so it asks for true.
    EXPECT_EQ(toggle->params(0)->wanted, std::optional(true));
    toggle->succeed(0, added("2"));
    runTask(std::move(add));
    ASSERT_EQ(loaded().items.size(), 2u);
    EXPECT_EQ(loaded().items.front().streamId, "2") << "the new favourite is on the page without a reload";
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, "favorite_toggle");
    // The event carries the content type and the new state but no stream id.
    EXPECT_EQ(events[0].second, (Json{{"content_type", "movie"}, {"enabled", true}}));

    // A removal that the backend refuses puts the key back; the item never left.
    auto remove = controller.toggle(QStringLiteral("1"), StreamType::movie);
    settle();
    EXPECT_FALSE(loaded().hasKey("movie:1"));
    // Calls are numbered from 0 across the whole test, so this answers the second toggle. Until it
    // succeeds a removal takes away just the key, which is why the count of items stays at 2
    // throughout.
    toggle->fail(1, QStringLiteral("Failed to remove favorite"));
    runTask(std::move(remove));
    EXPECT_TRUE(loaded().hasKey("movie:1"));
    EXPECT_EQ(loaded().items.size(), 2u);
    EXPECT_TRUE(logged("Failed to toggle favorite 1: Failed to remove favorite"));

    // A removal that succeeds drops the item.
    auto again = controller.toggle(QStringLiteral("1"), StreamType::movie);
    settle();
    toggle->succeed(2, removed());
    runTask(std::move(again));
    EXPECT_FALSE(loaded().hasKey("movie:1"));
    ASSERT_EQ(loaded().items.size(), 1u);
    EXPECT_EQ(loaded().items.front().streamId, "2");
}

TEST_F(FavoritesControllerTest, TogglesOfOneItemRunInCallOrderAndOnlyTheLastMayRevert) {
    loadWith({});
    auto first = controller.toggle(QStringLiteral("5"), StreamType::series);
    // The first call has already set the key when this one starts, so it wants the opposite. Its
    // wanted value is fixed now and is sent as false later, even though the first call fails.
    auto second = controller.toggle(QStringLiteral("5"), StreamType::series);
    settle();
    EXPECT_FALSE(loaded().hasKey("series:5")) << "added and removed at once";
    ASSERT_EQ(toggle->count(), 1u) << "the second call waits for the first";
    EXPECT_EQ(toggle->params(0)->wanted, std::optional(true));

    toggle->fail(0, QStringLiteral("boom"));
    // The second request goes out only after the first is answered, and a failed answer releases
    // it just as a success would.
    ASSERT_TRUE(spinUntil([&] { return toggle->count() == 2; }));
    EXPECT_FALSE(loaded().hasKey("series:5")) << "a failure with a later toggle queued does not revert";
    EXPECT_EQ(toggle->params(1)->wanted, std::optional(false));
    toggle->succeed(1, removed());
    runTask(std::move(first));
    runTask(std::move(second));
    EXPECT_FALSE(loaded().hasKey("series:5"));
    EXPECT_TRUE(loaded().items.empty());

    // Toggles of other items do not wait for each other.
    auto a = controller.toggle(QStringLiteral("a"), StreamType::movie);
    auto b = controller.toggle(QStringLiteral("b"), StreamType::movie);
    settle();
    // Two calls from the first part plus one each for a and b. Both are open together, so the
    // queue is kept per item and not for the whole list.
    EXPECT_EQ(toggle->count(), 4u);
    toggle->succeed(2, added("a"));
    toggle->succeed(3, added("b"));
    runTask(std::move(a));
    runTask(std::move(b));
}

TEST_F(FavoritesControllerTest, ToggleBeforeTheListIsLoadedLetsTheBackendDecideThenReloads) {
    auto task = controller.toggle(QStringLiteral("9"), StreamType::live);
    settle();
    ASSERT_EQ(toggle->count(), 1u);
    // Without a loaded list the controller cannot know whether the item is a favourite, so it
    // leaves the wanted state empty. Nothing is shown in advance and the state stays initial.
    EXPECT_EQ(toggle->params(0)->wanted, std::nullopt);
    EXPECT_EQ(controller.state(), FavoritesState{FavoritesInitial{}});
    toggle->succeed(0, added("9"));
    // There is no list to put the new entry into, so a load follows the successful toggle. It must
    // be answered before the toggle's task can be run to its end.
    ASSERT_TRUE(spinUntil([&] { return load->count() == 1; }));
    load->succeed(0, {favourite("9", 1, StreamType::live)});
    runTask(std::move(task));
    EXPECT_TRUE(loaded().hasKey("live:9"));

    // Without an account nothing is called.
    controller.reset();
    selection->available.reset();
    runTask(controller.toggle(QStringLiteral("9"), StreamType::live));
    EXPECT_EQ(toggle->count(), 1u);
    EXPECT_TRUE(logged("Cannot toggle a favorite without a selected account"));
}

TEST_F(FavoritesControllerTest, AnswersForAPreviousAccountAreDropped) {
    auto old = controller.load();
    settle();
    ASSERT_EQ(load->count(), 1u);
    controller.reset();
    selection->available = QStringLiteral("acc-2");
    auto fresh = controller.load();
    settle();
    ASSERT_EQ(load->count(), 2u);
    EXPECT_EQ(load->params(1)->accountId, "acc-2");
    // The newer call, index 1, is answered first and the one from before reset() last. If the late
    // answer were taken, the old list would overwrite the new account's.
    load->succeed(1, {favourite("new")});
    runTask(std::move(fresh));
    load->succeed(0, {favourite("old")});
    runTask(std::move(old));
    EXPECT_EQ(loaded().keys, QStringList{"movie:new"});
}

TEST_F(FavoritesControllerTest, AfterCloseNothingIsEmittedAndQueuedTogglesDoNotRun) {
    loadWith({});
    auto first = controller.toggle(QStringLiteral("1"), StreamType::movie);
    auto queued = controller.toggle(QStringLiteral("1"), StreamType::movie);
    settle();
    // A copy, so it can be compared with the state after the late failure. That failure would
    // normally put the key back; after close() it must change nothing, and the queued toggle is
    // never sent.
    const FavoritesState before = controller.state();
    controller.close();
    toggle->fail(0, QStringLiteral("late"));
    runTask(std::move(first));
    runTask(std::move(queued));
    EXPECT_EQ(toggle->count(), 1u);
    EXPECT_EQ(controller.state(), before);
}

// ---- continue watching ---------------------------------------------------------------------------

using Progress = std::vector<ContinueWatchingEntry>;

// One time is used for both date fields, and the total is fixed at 600. The series id is given
// only for episodes, which are grouped by it.
ContinueWatchingEntry progress(const char *streamId, int64_t updatedSeconds, StreamType type = StreamType::movie,
                               std::optional<QString> seriesId = {}, int64_t duration = 60) {
    const DateTime at = DateTime::fromMicros(updatedSeconds * DateTime::kMicrosPerSecond);
    return {QStringLiteral("p-") + streamId, {}, QStringLiteral("acc-1"), streamId, type, seriesId, duration, 600, at, at};
}

class ContinueWatchingTest : public ControllerFixture {
protected:
    std::shared_ptr<ScriptedUseCase<std::optional<AccountIdParams>, Progress>> load =
        std::make_shared<ScriptedUseCase<std::optional<AccountIdParams>, Progress>>();
    std::shared_ptr<ScriptedUseCase<std::optional<ProgressSaveParams>, ContinueWatchingEntry>> save =
        std::make_shared<ScriptedUseCase<std::optional<ProgressSaveParams>, ContinueWatchingEntry>>();
    std::shared_ptr<ScriptedUseCase<std::optional<ProgressDeleteParams>, Unit>> remove =
        std::make_shared<ScriptedUseCase<std::optional<ProgressDeleteParams>, Unit>>();
    ContinueWatchingController controller{
        ContinueWatchingController::Services{clock, load, save, remove, std::make_shared<AppLogger>(), selection}};

    // Reads the entries in the order they are shown, so comparing the ids also checks the sorting.
    QStringList shownIds() const {
        QStringList ids;
        for (const auto &e : continueWatchingEntries(controller.state())) ids << e.streamId;
        return ids;
    }
};

TEST_F(ContinueWatchingTest, LoadSortsAndSavesKeepOneEntryPerItemNewestFirst) {
    // The answer comes oldest first on purpose: a at 10 and b at 30 must be shown as b, a.
    load->reply = [](const auto &) { return Result<Progress>::success({progress("a", 10), progress("b", 30)}); };
    runTask(controller.load());
    EXPECT_EQ(shownIds(), (QStringList{"b", "a"}));

    // Returns the saved item with update time 40, later than b's 30, so it moves to the front. The
    // duration is taken from the request, which lets the test see that the second save, 180,
    // replaced the first, 120, without adding another entry.
    save->reply = [](const std::optional<ProgressSaveParams> &p) {
        auto e = progress("a", 40);
        e.duration = p->duration;
        return Result<ContinueWatchingEntry>::success(e);
    };
    runTask(controller.saveProgress(QStringLiteral("a"), StreamType::movie, 120, std::nullopt, 600));
    runTask(controller.saveProgress(QStringLiteral("a"), StreamType::movie, 180, std::nullopt, 600));
    EXPECT_EQ(shownIds(), (QStringList{"a", "b"}));
    EXPECT_EQ(progressEntryOf(controller.state(), StreamType::movie, "a")->duration, 180);
    EXPECT_EQ(save->params(1)->totalDuration, std::optional<int64_t>(600));

    // A save before any load makes a loaded list of that one entry.
    controller.reset();
    runTask(controller.saveProgress(QStringLiteral("a"), StreamType::movie, 5));
    EXPECT_EQ(shownIds(), QStringList{"a"});

    // A failed save changes nothing and says why.
    save->reply = [](const auto &) { return Result<ContinueWatchingEntry>::failure(Failure{"nope"}); };
    // z is not in the list, so a failed save that was shown anyway would appear as an additional
    // id.
    runTask(controller.saveProgress(QStringLiteral("z"), StreamType::movie, 5));
    EXPECT_EQ(shownIds(), QStringList{"a"});
    EXPECT_TRUE(logged("Failed to save progress for z: nope"));
}

TEST_F(ContinueWatchingTest, RemovingASeriesClearsAllItsEpisodesInOneCall) {
    const QString series = QStringLiteral("77");
    // The movie has the stream id "77", equal to the series id. Removal therefore has to look at
    // the type as well, or the movie would go with the episodes.
    load->reply = [&](const auto &) {
        return Result<Progress>::success({progress("e1", 1, StreamType::series, series), progress("e2", 2, StreamType::series, series),
                                          progress("e3", 3, StreamType::series, series), progress("77", 4, StreamType::movie)});
    };
    remove->reply = [](const auto &) { return resultSuccess(); };
    runTask(controller.load());
    const ProgressRemoval outcome = runTask(controller.removeProgress(series, StreamType::series));
    EXPECT_EQ(outcome, (ProgressRemoval{3, std::nullopt}));
    ASSERT_EQ(remove->count(), 1u);
    // The ids follow the shown order, newest first: e3 was updated at 3, e2 at 2 and e1 at 1.
    EXPECT_EQ(remove->params(0)->streamIds, (QStringList{"e3", "e2", "e1"}));
    EXPECT_EQ(shownIds(), QStringList{"77"}) << "the movie of the same id stays";

    // Nothing to clear: no call.
    EXPECT_EQ(runTask(controller.removeProgress(series, StreamType::series)), ProgressRemoval{});
    EXPECT_EQ(remove->count(), 1u);

    // A refused delete leaves the list and reports the reason.
    remove->reply = [](const auto &) { return Result<Unit>::failure(Failure{"Failed to delete continue watching"}); };
    const auto refused = runTask(controller.removeProgress(QStringLiteral("77"), StreamType::movie));
    EXPECT_EQ(refused, (ProgressRemoval{0, QStringLiteral("Failed to delete continue watching")}));
    EXPECT_EQ(shownIds(), QStringList{"77"});
}

TEST_F(ContinueWatchingTest, ClearingHistoryWithNothingLoadedLoadsFirst) {
    load->reply = [](const auto &) { return Result<Progress>::success({progress("m1", 1)}); };
    remove->reply = [](const auto &) { return resultSuccess(); };
    // Removal works from the loaded entries, so without a list it has to load one before it knows
    // what to delete. It then deletes in the same call.
    const ProgressRemoval outcome = runTask(controller.removeProgress(QStringLiteral("m1"), StreamType::movie));
    EXPECT_EQ(load->count(), 1u);
    EXPECT_EQ(outcome.removed, 1);
    ASSERT_EQ(remove->count(), 1u);
    EXPECT_TRUE(shownIds().isEmpty());

    // When that load fails, the caller hears why nothing was cleared.
    controller.reset();
    load->reply = [](const auto &) { return Result<Progress>::failure(Failure{"Failed to load continue watching"}); };
    const auto failed = runTask(controller.removeProgress(QStringLiteral("m1"), StreamType::movie));
    EXPECT_EQ(failed, (ProgressRemoval{0, QStringLiteral("Failed to load continue watching")}));
    // Still 1 from the first part: after a failed load no delete is sent.
    EXPECT_EQ(remove->count(), 1u);
}

// ---- category visibility -------------------------------------------------------------------------

using Visibility = std::vector<CategoryVisibilityEntry>;

class CategoryVisibilityTest : public ControllerFixture {
protected:
    std::shared_ptr<ScriptedUseCase<std::optional<AccountIdParams>, Visibility>> load =
        std::make_shared<ScriptedUseCase<std::optional<AccountIdParams>, Visibility>>();
    std::shared_ptr<ScriptedUseCase<std::optional<CategoryVisibilitySaveParams>, CategoryVisibilityEntry>> save =
        std::make_shared<ScriptedUseCase<std::optional<CategoryVisibilitySaveParams>, CategoryVisibilityEntry>>();
    // Category 12 exists as a movie and as a live category, so a lookup by id alone would mix the
    // two up. The series list is empty, and 13 is live only.
    CategoryVisibilityController controller{CategoryVisibilityController::Services{
        load, save,
        [](AccountCredentials) -> QCoro::Task<Result<CatalogCategories>> {
            co_return Result<CatalogCategories>::success(
                CatalogCategories{{MediaCategory{Text(QStringLiteral("12")), Text(QStringLiteral("Drama"))}},
                                  {},
                                  {MediaCategory{Text(QStringLiteral("12")), Text(QStringLiteral("News"))},
                                   MediaCategory{Text(QStringLiteral("13")), Text(QStringLiteral("Sport"))}}});
        },
        std::make_shared<AppLogger>(), [this](QString n, Json p) { events.emplace_back(n, p); }, selection}};

    void SetUp() override {
        // Needed for the log observer; without it the checks on logged lines would fail.
        ControllerFixture::SetUp();
        selection->withAccount = IptvAccount{.id = "acc-1"};
        load->reply = [](const auto &) {
            return Result<Visibility>::success({CategoryVisibilityEntry{"v", "u", "acc-1", StreamType::live, "12", false}});
        };
    }
};

TEST_F(CategoryVisibilityTest, HiddenKeysAreKindSpecificAndAFailedSaveRollsBackOnlyItsCategory) {
    EXPECT_TRUE(isCategoryVisible(controller.state(), StreamType::live, "12")) << "nothing hidden before the first load";
    runTask(controller.load());
    EXPECT_FALSE(isCategoryVisible(controller.state(), StreamType::live, "12"));
    EXPECT_TRUE(isCategoryVisible(controller.state(), StreamType::movie, "12"));
    controller.selectType(QStringLiteral("live"));
    // Both live categories are listed, though the store has an entry for 12 alone. The hidden one
    // stays in the list with its visible flag off, so that it can be switched on again.
    ASSERT_EQ(controller.categories().size(), 2);
    EXPECT_FALSE(controller.categories()[0].toMap()[QStringLiteral("visible")].toBool());

    // Two changes are open at the same time: the save for 13 is call 0 and the one for 12 is call
    // 1. Both are shown before either is answered.
    auto refused = controller.setVisibility(QStringLiteral("13"), StreamType::live, false);
    auto accepted = controller.setVisibility(QStringLiteral("12"), StreamType::live, true);
    settle();
    EXPECT_FALSE(isCategoryVisible(controller.state(), StreamType::live, "13")) << "hidden at once";
    EXPECT_TRUE(isCategoryVisible(controller.state(), StreamType::live, "12"));
    save->succeed(1, CategoryVisibilityEntry{});
    runTask(std::move(accepted));
    // The refusal arrives after the other change was accepted. Restoring the whole state from
    // before the change to 13 would hide 12 again, so the rollback may touch only its own
    // category.
    save->fail(0, QStringLiteral("Failed to save category visibility"));
    runTask(std::move(refused));
    EXPECT_TRUE(isCategoryVisible(controller.state(), StreamType::live, "13")) << "rolled back";
    EXPECT_TRUE(isCategoryVisible(controller.state(), StreamType::live, "12")) << "the other change stands";
    // Only the accepted change is reported; the refused one leaves no event.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].second, (Json{{"content_type", "live"}, {"enabled", true}}));
    EXPECT_TRUE(logged("Failed to set visibility for 13: Failed to save category visibility"));
}

TEST_F(CategoryVisibilityTest, LoadFailuresAndAMissingAccountShowTheirMessages) {
    struct Case {
        const char *failure;
        const char *shown;
    };
    for (const Case &c : {Case{"", "Failed to load category visibility"}, Case{"Network down", "Network down"}}) {
        controller.reset();
        // The reply captures the loop variable by reference, so it may be called only within this
        // pass. The load is therefore run to its end before the next one.
        load->reply = [&c](const auto &) { return Result<Visibility>::failure(Failure{QString::fromLatin1(c.failure)}); };
        runTask(controller.load());
        EXPECT_EQ(controller.errorMessage(), QString::fromLatin1(c.shown)) << c.failure;
    }
    EXPECT_TRUE(logged("Failed to load category visibility: Network down"));

    controller.reset();
    selection->available.reset();
    // No account is selected, so the message comes from the controller itself and the scripted
    // reply is not used.
    runTask(controller.load());
    EXPECT_EQ(controller.errorMessage(), "No source selected");
    EXPECT_TRUE(isCategoryVisible(controller.state(), StreamType::live, "12")) << "an error hides nothing";
}

TEST_F(CategoryVisibilityTest, AReloadKeepsTheShownStateAndALateAnswerForTheOldAccountIsDropped) {
    runTask(controller.load());
    // The first load was answered by the scripted reply. Without one, later calls stay open until
    // the test answers them: the reload is call 1 and the load after the reset is call 2.
    load->reply = nullptr;
    auto reload = controller.load();
    settle();
    EXPECT_TRUE(controller.isLoaded()) << "no loading state between two loaded ones";

    // Home starts again on another account before the first answer arrives.
    controller.reset();
    selection->available = QStringLiteral("acc-2");
    // The id and the account are changed together, so the selection does not name two different
    // accounts.
    selection->withAccount = IptvAccount{.id = "acc-2"};
    auto fresh = controller.load();
    settle();
    load->succeed(2, Visibility{});
    runTask(std::move(fresh));
    // The old account's answer arrives last and would hide 13. The state must still belong to
    // acc-2, where nothing is hidden.
    load->succeed(1, Visibility{CategoryVisibilityEntry{"v", "u", "acc-1", StreamType::live, "13", false}});
    runTask(std::move(reload));
    ASSERT_TRUE(controller.isLoaded());
    EXPECT_EQ(std::get<CategoryVisibilityState>(controller.state()).accountId, "acc-2");
    EXPECT_TRUE(isCategoryVisible(controller.state(), StreamType::live, "13"));
}

}  // namespace
}  // namespace brevlin::test
