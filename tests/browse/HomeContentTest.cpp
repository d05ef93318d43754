// The home route's catalogue: cache first, background refresh, manual refresh and its notice,
// superseded and late results, the storage retry and the source time limit.

#include "app/browse/HomeContentController.h"
#include "tests/browse/BrowseFixture.h"

#include <gtest/gtest.h>

namespace brevlin::test {
namespace {

using Kind = HomeContentController::Kind;

// The series and category lists stay at their defaults here, so snapshots built this way differ
// from each other in movies and channels alone.
CatalogSnapshot catalogue(QList<Movie> movies, QList<LiveStream> channels = {}) {
    CatalogSnapshot s;
    s.movies = std::move(movies);
    s.liveStreams = std::move(channels);
    return s;
}

// The counts in the tests start from these two movies and one channel: after a merge that adds one
// movie they expect 3 movies and still 1 channel.
const CatalogSnapshot kShown = catalogue({movie("1", "Alpha"), movie("2", "Beta")}, {channel("10", "One")});

// The fake source answers a call at once when that call's `immediate` is set; otherwise the call
// stays open until the test answers it by index, counted from 0. That is how the tests choose the
// order in which results arrive.
struct Home : ::testing::Test {
    std::shared_ptr<FakeCatalogueSource> source = std::make_shared<FakeCatalogueSource>();
    std::shared_ptr<AppLogger> logger = std::make_shared<AppLogger>();
    std::unique_ptr<HomeContentController> home;
    // A copy of the state is taken at each signal, so a state that was merely passed through, such
    // as loading, can still be found after the load has ended.
    std::vector<HomeContentState> emitted;

    void make(std::chrono::milliseconds limit = HomeContentController::kSourceLimit) {
        // The controller is handed the source pointer here, so a test that wants a new source has
        // to assign it before calling make(). The previous controller is destroyed by the
        // assignment.
        home = std::make_unique<HomeContentController>(source, logger, limit);
        QObject::connect(home.get(), &HomeContentController::stateChanged, [this] { emitted.push_back(home->state()); });
    }
    void SetUp() override { make(); }
    // TearDown runs before the fixture's members are destroyed, so the controller still exists
    // while the source finishes.
    void TearDown() override { source->finish(); }

    // Loaded from a cache holding kShown; the background sync is left waiting.
    void loadShown() {
        // Nothing is set for the source's sync, so call 0 of `synced` stays open and the test
        // decides when, or whether, it answers.
        source->cached.immediate = ok(kShown);
        home->load();
        settle();
        // A failed ASSERT returns from this helper but not from the test that called it.
        ASSERT_EQ(home->kind(), Kind::HomeLoaded);
        // Drops the emissions of the load itself, so that a test counts just what follows.
        emitted.clear();
    }
    // std::get throws std::bad_variant_access in any other state, so check kind() first wherever
    // the state may have changed.
    const HomeLoaded &loaded() const { return std::get<HomeLoaded>(home->state()); }
};

TEST_F(Home, LoadPathsEndInTheirStates) {
    struct Case {
        const char *name;
        std::optional<Result<ActiveAccount>> active;
        SnapshotResult cached;
        std::optional<SnapshotResult> synced;  // none: the source is not asked in the foreground
        Kind end;
        QString errorKey;
        // True in exactly the rows that give a foreground answer from the source: a usable cache
        // and an account error both end the load without a loading state.
        bool passedLoading;
    };
    CatalogSnapshot categoriesOnly;
    categoriesOnly.movieCategories = {MediaCategory{"1", "Drama"}};
    const Case cases[] = {
        {"cache with items", {}, ok(kShown), {}, Kind::HomeLoaded, {}, false},
        {"categories only count as empty", {}, ok(categoriesOnly), ok(kShown), Kind::HomeLoaded, {}, true},
        {"unreadable cache counts as empty", {}, failed("error_content_load_generic"), ok(kShown), Kind::HomeLoaded, {}, true},
        {"empty cache, source fails", {}, ok({}), failed("error_connection_timeout"), Kind::HomeError, "error_connection_timeout", true},
        {"empty cache, failure without message", {}, ok({}), failed(""), Kind::HomeError, "error_content_load_generic", true},
        {"protected storage failed", Result<ActiveAccount>::failure(Failure{"home_error_secure_storage_unavailable"}), ok({}), {},
         Kind::HomeError, "home_error_secure_storage_unavailable", false},
        {"accounts failed", Result<ActiveAccount>::failure(Failure{"Exception: boom"}), ok({}), {}, Kind::HomeError,
         "home_error_account_load_failed", false},
        {"no account used", Result<ActiveAccount>::success(ActiveAccount::none()), ok({}), {}, Kind::HomeError,
         "home_error_no_account_selected", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own source and controller, so neither answers nor call counts carry
        // over. The source comes first because make() passes it on.
        source = std::make_shared<FakeCatalogueSource>();
        emitted.clear();
        make();
        if (c.active) source->active.immediate = *c.active;
        source->cached.immediate = c.cached;
        // Where no answer is given, a sync call would stay open. In the first row the load must
        // therefore end from the cache alone, without waiting for the source.
        if (c.synced) source->synced.immediate = *c.synced;
        runTask(home->load());
        EXPECT_EQ(home->kind(), c.end);
        EXPECT_EQ(home->errorKey(), c.errorKey);
        // The final state can't tell whether loading was shown on the way, so the recorded states
        // are searched.
        const bool sawLoading = std::any_of(emitted.begin(), emitted.end(),
                                            [](const auto &s) { return std::holds_alternative<HomeLoading>(s); });
        EXPECT_EQ(sawLoading, c.passedLoading);
        if (c.end == Kind::HomeLoaded) {
            EXPECT_EQ(*loaded().snapshot, kShown);
            EXPECT_FALSE(loaded().notice);
        }
        source->finish();
    }
}

TEST_F(Home, CachedCatalogueShowsBeforeTheSourceAnswers) {
    loadShown();
    // The state is already loaded while this first sync is still unanswered, which is the order
    // the test is about.
    ASSERT_EQ(source->synced.calls(), 1);
    EXPECT_TRUE(source->synced.pending(0));
    // An unchanged background result emits nothing at all.
    source->synced.answer(0, ok(kShown));
    EXPECT_TRUE(emitted.empty());
}

TEST_F(Home, BackgroundRefreshMergesSilentlyOrReportsItsFailure) {
    loadShown();
    CatalogSnapshot fresh = kShown;
    fresh.movies.push_back(movie("3", "Gamma"));
    fresh.liveStreams.clear();  // an empty fresh list keeps the shown one
    source->synced.answer(0, ok(fresh));
    // One emission carries the whole merge, and the streamed kind appears in the output if the
    // count is wrong.
    ASSERT_EQ(emitted.size(), 1u) << int(home->kind());
    EXPECT_EQ(loaded().snapshot->movies.size(), 3);
    EXPECT_EQ(loaded().snapshot->liveStreams.size(), 1);
    EXPECT_FALSE(loaded().notice);

    // The cache still answers at once with kShown, so this load ends as the first did and opens a
    // second sync, which has index 1.
    home->load();
    settle();
    ASSERT_EQ(home->kind(), Kind::HomeLoaded);
    ASSERT_EQ(source->synced.calls(), 2);
    source->synced.answer(1, failed("error_network_connection"));
    ASSERT_EQ(home->kind(), Kind::HomeLoaded);
    ASSERT_TRUE(loaded().notice);
    // The fields are the notice's id, the number of new items, whether the content changed and
    // whether the refresh failed. The id is 1 although this is the second background result,
    // because the silent merge took none.
    EXPECT_EQ(*loaded().notice, (HomeRefreshNotice{1, 0, false, true}));
    EXPECT_FALSE(loaded().refreshing);
}

TEST_F(Home, ManualRefreshNoticeCountsNewItems) {
    struct Case {
        const char *name;
        CatalogSnapshot fresh;
        HomeRefreshNotice notice;
    };
    // Two added movies and one added channel give 3 new items.
    CatalogSnapshot grown = kShown;
    grown.movies << movie("3", "Gamma") << movie("4", "Delta");
    grown.liveStreams << channel("11", "Two");
    // Movie 1 gets another name and movie 2 goes away. No item is new, so the count is 0, yet the
    // content did change; this row keeps the two fields apart.
    CatalogSnapshot renamed = kShown;
    renamed.movies[0].name = "Alpha 2";
    renamed.movies.removeLast();
    const Case cases[] = {
        {"two movies and a channel", grown, {1, 3, true, false}},
        {"changed and removed only", renamed, {1, 0, true, false}},
        {"unchanged", kShown, {1, 0, false, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new controller starts its notice ids again, which is why each row expects id 1.
        source = std::make_shared<FakeCatalogueSource>();
        make();
        loadShown();
        const auto shownSnapshot = loaded().snapshot;
        home->refreshContent();
        settle();
        EXPECT_TRUE(loaded().refreshing);
        // A second refresh while one runs does nothing and takes no notice id.
        home->refreshContent();
        settle();
        // One call after two requests: the second request ended before it reached the source.
        EXPECT_EQ(source->refreshed.calls(), 1);
        source->refreshed.answer(0, ok(c.fresh));
        ASSERT_TRUE(loaded().notice);
        EXPECT_EQ(*loaded().notice, c.notice);
        EXPECT_FALSE(loaded().refreshing);
        // An unchanged refresh still gives a notice, but the snapshot must be the one shown
        // before.
        if (!c.notice.changed) {
            EXPECT_EQ(loaded().snapshot, shownSnapshot);
        }
        source->finish();
    }
}

TEST_F(Home, SupersededAndLateResultsChangeNothing) {
    // A manual refresh started during a background one makes the background result stale.
    loadShown();
    // The sync opened by loadShown() is still unanswered at this point, so two results are now
    // under way.
    home->refreshContent();
    settle();
    CatalogSnapshot fresh = kShown;
    fresh.movies << movie("9", "Late");
    // A failure is used because it would leave a visible trace if it counted: a background failure
    // puts up a notice.
    source->synced.answer(0, failed("error_network_connection"));
    EXPECT_FALSE(loaded().notice);
    source->refreshed.answer(0, ok(kShown));
    // Id 1 also shows that the stale failure used up no id.
    EXPECT_EQ(*loaded().notice, (HomeRefreshNotice{1, 0, false, false}));

    // Two loads in quick succession: only the second one's results count.
    source->cached.immediate.reset();
    home->load();
    home->load();
    settle();
    ASSERT_EQ(source->cached.calls(), 3);
    // `fresh` has three movies, so a count still at 2 proves that the answer to the first load was
    // dropped. The same list given to the second load then raises it to 3.
    source->cached.answer(1, ok(fresh));
    EXPECT_EQ(loaded().snapshot->movies.size(), 2);
    source->cached.answer(2, ok(fresh));
    EXPECT_EQ(loaded().snapshot->movies.size(), 3);

    // After close nothing is emitted.
    home->refreshContent();
    settle();
    // Starting the refresh changes the state as well, so the record is emptied after that and
    // before close().
    emitted.clear();
    home->close();
    source->refreshed.answer(1, ok(kShown));
    EXPECT_TRUE(emitted.empty());
}

TEST_F(Home, RefreshWhileNotLoadedIsALoad) {
    source->active.immediate = Result<ActiveAccount>::success(ActiveAccount::none());
    // No load has run yet, so there is no catalogue to refresh. The account error and the zero
    // refresh calls show that the load path was taken.
    runTask(home->refreshContent());
    EXPECT_EQ(home->errorKey(), "home_error_no_account_selected");
    EXPECT_EQ(source->refreshed.calls(), 0);
}

TEST_F(Home, RetryResetsProtectedStorageOnlyForTheStorageError) {
    source->active.immediate = Result<ActiveAccount>::success(ActiveAccount::none());
    runTask(home->load());
    // The load ended with the missing account error, so this retry must leave the protected
    // storage alone.
    runTask(home->retryHomeLoad());
    EXPECT_EQ(source->resets, 0);

    source->active.immediate = Result<ActiveAccount>::failure(Failure{"home_error_secure_storage_unavailable"});
    runTask(home->load());
    // The account answer is replaced between the failed load and the retry, so the retry can get
    // through to the cache after its one reset.
    source->active.immediate = Result<ActiveAccount>::success(ActiveAccount{account()});
    source->cached.immediate = ok(kShown);
    runTask(home->retryHomeLoad());
    EXPECT_EQ(source->resets, 1);
    EXPECT_EQ(home->kind(), Kind::HomeLoaded);
}

TEST_F(Home, ASourceThatNeverAnswersEndsTheRefreshWithAFailedNotice) {
    // Replaces the controller from SetUp() with one that gives up after 50 ms. The source stays
    // the same.
    make(std::chrono::milliseconds(50));
    loadShown();
    home->refreshContent();
    settle();
    ASSERT_TRUE(loaded().refreshing);
    // The limit runs in real time. Five seconds is just an upper bound for slow machines, as the
    // wait ends as soon as the refresh does.
    ASSERT_TRUE(spinUntil([&] { return !loaded().refreshing; }, std::chrono::seconds(5)));
    EXPECT_EQ(*loaded().notice, (HomeRefreshNotice{1, 0, false, true}));
    // The late answer is dropped.
    source->refreshed.answer(0, ok(catalogue({movie("7", "Late")})));
    EXPECT_EQ(loaded().snapshot->movies.size(), 2);
}

}  // namespace
}  // namespace brevlin::test
