// The player page over a scripted engine and a fake clock: the first open, the resume notice,
// keys and taps, up next across two episodes, the sheets, the sleep timer and what the screen is
// told of.
#include "app/core/FlavorConfig.h"
#include "app/frame/router/AppRouter.h"
#include "app/frame/router/RouteNames.h"
#include "app/player/page/PlayerPage.h"
#include "tests/player/FakePlaybackBackend.h"
#include "tests/support/FakeClock.h"
#include "tests/player/PlaybackTime.h"

#include <QCoreApplication>
#include <QMetaProperty>
#include <QSignalSpy>
#include <functional>
#include <map>
#include <set>
#include <gtest/gtest.h>

namespace brevlin {
namespace {

using test::FakeClock;
using test::FakePlaybackBackend;
using namespace std::chrono_literals;

// Keeps each logged event in call order, so a test can count events by name or search backwards
// for the latest one. The list is not cleared during a test, so events from an earlier page in the
// same test stay in it.
class PageAnalytics final : public AnalyticsService {
public:
    QCoro::Task<void> logEvent(QString name, Json params) override {
        events.push_back({name, params});
        co_return;
    }
    int count(const char *name) const {
        return int(std::count_if(events.begin(), events.end(), [&](const auto &e) { return e.first == QLatin1String(name); }));
    }
    std::vector<std::pair<QString, Json>> events;
};

class PageProgress final : public WatchProgressSink {
public:
    // Records the position alone, so tests can count saves. The id, stream type and the two
    // optional values are dropped.
    QCoro::Task<void> saveProgress(int pos, QString, StreamType, std::optional<int>, std::optional<QString>) override {
        saves.push_back(pos);
        co_return;
    }
    std::vector<int> saves;
};

// The device limit as identity answers it: one verdict for every report, and the guest flag.
class ScriptedAccess final : public ReportPlaybackHeartbeat, public DeviceAccessController, public FeatureFlagSource,
                             public GuestModeTest {
public:
    // The verdict is read from `blocked` at each call, so a test can let the first report through
    // and block a later one by flipping the flag while the page is open.
    QCoro::Task<Result<std::optional<PlaybackAccess>>> call() override {
        ++reports;
        const auto status = blocked ? DeviceAccessStatus::blocked : DeviceAccessStatus::granted;
        co_return Result<std::optional<PlaybackAccess>>::success(PlaybackAccess{DeviceAccessResult{status}});
    }
    void applyVerdict(DeviceAccessResult) override {}
    bool isEnabled(const QString &) const override { return true; }
    // Reads `guest` at the time of the call. The report counter is untouched here, which lets a
    // test prove that a guest sends no reports at all.
    QCoro::Task<Result<bool>> isGuestModeActive() override { co_return Result<bool>::success(guest); }
    bool blocked = false, guest = false;
    int reports = 0;
};

// Builds a playable item in the map form that the page parameters take. Season and episode stay
// unset for films and channels; the container is mp4 for each item.
QVariant item(const char *id, const char *title, std::optional<int> season = {}, std::optional<int> episode = {}) {
    return PlaybackItem{.id = id, .title = title, .containerExtension = "mp4", .season = season, .episode = episode}.toVariantMap();
}

// Holds the fakes that outlive a single page, and wires them into a PlayerPage in open(). A test
// first adjusts the members (engine, settings, access, savedPosition and so on), then calls
// open(), then publishes engine events and reads the result back from the page, the player state
// or the fakes. Tests that open several pages dispose the old one and usually swap in a fresh
// engine, so that counts of opens, seeks and pauses start from zero.
class PlayerPageTest : public ::testing::Test {
protected:
    // Runs before each test, so every test has its own router. Home and the device limit route get
    // plain controllers, because the device limit test navigates to both and checks the current
    // route by name.
    void SetUp() override {
        FlavorConfig::initialize();
        router = std::make_shared<AppRouter>(logger, clock);
        router->buildRouteTable();
        for (const QString &route : {routes::home, routes::deviceLimit})
            router->bindScreen(route, {QUrl(), [this] { return std::make_shared<ScreenController>(logger, router); }});
    }
    // Some tests have already reset the page, hence the null check. Settling after the disposal
    // lets work it queued finish while the fakes still exist.
    void TearDown() override {
        if (page) page->onDispose();
        settle();
    }
    // One pass over the event queue can queue more work, for example when a coroutine resumes and
    // posts its next step. Thirty passes let such chains run out without waiting on real time.
    void settle() {
        for (int i = 0; i < 30; ++i) QCoreApplication::processEvents();
    }
    // Moves fake time in slices of at most 100 ms and settles after each one, so timers fire in
    // order and can arm new ones before time moves on. 250 ms becomes 100, 100 and 50; one big
    // jump would skip the reactions in between.
    void advance(std::chrono::milliseconds ms) {
        for (auto left = ms; left.count() > 0; left -= 100ms) {
            clock->advance(std::min(left, std::chrono::milliseconds(100)));
            settle();
        }
    }
    // Builds a page from the fixture's current members and starts it. Shared pointers such as
    // `settings` are copied here, so replacing the member later does not reach an open page. With
    // withParams false, setParams is skipped and the page starts without knowing what to play.
    void open(PlayerPageParams params, bool withParams = true) {
        PlayerPageDeps d;
        d.logger = logger;
        d.router = router;
        d.clock = clock;
        d.createSession = [this]() -> PlayerSession {
            // An empty session has no controller, which is how a media engine that fails to start
            // looks to the page.
            if (!engineStarts) return {};
            // One ScriptedAccess fills all four device limit roles, so heartbeat, verdict, guest
            // check and flag agree. It is null unless a test sets it before open().
            auto c = std::make_shared<PlayerController>(PlayerControllerDeps{
                .engine = engine, .clock = clock, .analytics = analytics, .continueWatching = progress,
                .heartbeat = access, .deviceAccess = access, .guestMode = access, .flags = access,
                .localize = [](const QString &k) { return k; }});
            return {c, engine, nullptr};
        };
        // The source type is copied into the lambda when open() runs, so a later change to
        // `sourceType` affects the next page and not this one.
        d.activeAccount = [type = sourceType]() -> QCoro::Task<std::optional<IptvAccount>> {
            IptvAccount a;
            a.id = QStringLiteral("acc");
            a.credentials.sourceType = type;
            co_return a;
        };
        d.streamLink = [this](StreamLinkRequest r) -> QCoro::Task<Result<StreamLink>> {
            requests.push_back(r);
            StreamLink l;
            l.url = QStringLiteral("http://127.0.0.1/") + r.streamId + QStringLiteral(".mp4");
            co_return Result<StreamLink>::success(l);
        };
        d.resumePosition = [this](PlaybackItem, StreamType) -> QCoro::Task<int64_t> { co_return savedPosition; };
        d.settings = settings;
        d.toasts = toasts;
        d.dialogs = dialogs;
        d.analytics = analytics;
        // Returns the key itself, followed by the first argument in brackets if there is one.
        // Expectations can then check both key and value without translations, as in
        // player_resumed_at(00:10).
        d.localize = [](const QString &k, const QVariantMap &a) {
            return a.isEmpty() ? k : k + QLatin1Char('(') + a.first().toString() + QLatin1Char(')');
        };
        page = std::make_shared<PlayerPage>(std::move(d));
        if (withParams) page->setParams(std::move(params));
        page->onStart();
        settle();
    }
    // Brings the engine to a running state with a picture. The duration goes out before the
    // position, so that whatever depends on the time left, such as the up next card, sees a
    // position with its length already known. Both are in microseconds.
    void playing(int64_t position, int64_t duration) {
        engine->events().duration.publish(duration);
        engine->events().playing.publish(true);
        engine->events().buffering.publish(false);
        engine->events().videoWidth.publish(1280);
        engine->events().position.publish(position);
        settle();
    }
    // Needs a page that has a controller. The test without a media engine reads
    // page->errorMessage() instead.
    const PlayerState &state() const { return page->playerController()->state(); }
    // Returns the most recently opened dialog, or an empty map if none is open. Lookups on the
    // empty map give empty values, so a missing sheet shows up as a failed expectation.
    QVariantMap topDialog() const {
        return dialogs->dialogs().isEmpty() ? QVariantMap() : dialogs->dialogs().back().toMap();
    }
    QStringList sheetLabels() const {
        QStringList out;
        for (const auto &r : topDialog()["properties"].toMap()["rows"].toList()) out << r.toMap()["label"].toString();
        return out;
    }
    // Closes the top dialog with the row index as its answer, as if the user had chosen that row.
    // Rows count from 0 in the order sheetLabels() gives, so a changed row order also changes what
    // a pick means.
    void pick(int row) {
        dialogs->close(topDialog()["id"].toInt(), row);
        settle();
    }

    std::shared_ptr<const AppLogger> logger = std::make_shared<AppLogger>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<AppRouter> router;
    std::shared_ptr<FakePlaybackBackend> engine = std::make_shared<FakePlaybackBackend>();
    std::shared_ptr<PageAnalytics> analytics = std::make_shared<PageAnalytics>();
    std::shared_ptr<PageProgress> progress = std::make_shared<PageProgress>();
    // Has neither a loader nor a saver by default. Tests about stored settings replace the holder
    // before they call open().
    std::shared_ptr<PlayerSettingsHolder> settings = std::make_shared<PlayerSettingsHolder>(nullptr, nullptr);
    std::shared_ptr<ToastHost> toasts = std::make_shared<ToastHost>(clock);
    std::shared_ptr<DialogPresenter> dialogs = std::make_shared<DialogPresenter>();
    std::shared_ptr<PlayerPage> page;
    // Grows across all pages opened in one test, so a test that opens several looks at back().
    std::vector<StreamLinkRequest> requests;
    // In microseconds, like engine positions. It is read when the page asks for the resume
    // position, so it has to be set before open().
    int64_t savedPosition = 0;
    std::shared_ptr<ScriptedAccess> access;  // none: no device checks
    bool engineStarts = true;
    AccountSourceType sourceType = AccountSourceType::xtream;
};

// Two episodes of one season, with e1 first. Many tests rely on this pair: e1 has a next item and
// e2 is the last.
PlayerPageParams series() {
    PlayerPageParams p;
    p.contentType = StreamType::series;
    p.title = QStringLiteral("Show");
    p.seriesId = QStringLiteral("s9");
    p.items = {item("e1", "Pilot", 1, 1), item("e2", "Second", 1, 2)};
    return p;
}

// A refusal blames the login only where the source has one: a playlist has no username or
// password to check.
TEST_F(PlayerPageTest, ARefusedStreamIsExplainedInTheTermsOfItsSource) {
    const std::pair<AccountSourceType, const char *> cases[] = {
        {AccountSourceType::xtream, "player_error_credentials_rejected"},
        {AccountSourceType::stalker, "player_error_credentials_rejected"},
        {AccountSourceType::m3u, "player_error_refused_playlist"},
    };
    for (const auto &[type, key] : cases) {
        SCOPED_TRACE(key);
        // The first case has no page yet. Later ones dispose the old page before opening another,
        // since both would otherwise run on the same fake clock.
        if (page) page->onDispose();
        engine = std::make_shared<FakePlaybackBackend>();
        sourceType = type;
        PlayerPageParams p;
        p.contentType = StreamType::live;
        p.title = QStringLiteral("News");
        p.items = {item("7", "News")};
        open(p);
        // One refusal need not end the attempt, so the error is repeated every 300 ms of fake time
        // until a message appears. The limit of 100 rounds, or 30 s, keeps the loop finite; if no
        // message comes, the expectation below fails on an empty text.
        for (int i = 0; i < 100 && state().errorMessage.isEmpty(); ++i) {
            engine->events().errors.publish(QStringLiteral("ffmpeg: http: HTTP error 403 Forbidden"));
            advance(300ms);
        }
        EXPECT_EQ(state().errorMessage, key);
        // Analytics still hear the one reason, whatever the words.
        auto error = std::find_if(analytics->events.rbegin(), analytics->events.rend(),
                                  [](const auto &e) { return e.first == QLatin1String("watch_error"); });
        // The search ran from the newest event backwards because all three cases share one
        // analytics object; a forward search would find the first case's event again. The
        // assertion also guards the dereference on the next line.
        ASSERT_NE(error, analytics->events.rend());
        EXPECT_EQ(error->second["reason"], "credentials_rejected");
    }
}

TEST_F(PlayerPageTest, MissingParamsFailWithTheirMessageAndOpenNothing) {
    // onStart() runs without setParams(), so the page has to report the problem itself before
    // anything reaches the engine.
    open({}, false);
    EXPECT_EQ(state().errorMessage, "player_error_missing_params");
    EXPECT_TRUE(engine->opens.empty());
}

TEST_F(PlayerPageTest, OpensTheStartItemAndAnnouncesAResumeOnceWhenPlaybackRuns) {
    // The two values sit on either side of the resume notice's limit of 10 s. The order matters:
    // the toast host is shared, and the 9 s round shows nothing, so the second round still begins
    // without a toast.
    for (int64_t saved : {9 * kSec, 10 * kSec}) {
        SCOPED_TRACE(saved);
        engine = std::make_shared<FakePlaybackBackend>();
        savedPosition = saved;
        auto p = series();
        p.startIndex = 7;  // clamped to the last item
        open(p);
        ASSERT_EQ(engine->opens.size(), 1u);
        EXPECT_EQ(engine->opens[0].url, "http://127.0.0.1/e2.mp4");
        EXPECT_EQ(requests.back().contentType, "series");
        EXPECT_EQ(page->episodeText(), QString::fromUtf8("S1E2 \u00B7 Second"));
        EXPECT_FALSE(page->hasNextItem());
        EXPECT_TRUE(page->hasPreviousItem());
        // The saved position is known by now, but the notice waits for playback. It may appear
        // only after playing() below.
        EXPECT_FALSE(toasts->isShowing());
        playing(saved, 45 * 60 * kSec);
        EXPECT_EQ(toasts->isShowing(), saved >= 10 * kSec);
        if (saved >= 10 * kSec) {
            EXPECT_EQ(toasts->current()["message"].toMap()["text"].toString(), "player_resumed_at(00:10)");
        }
        page->onDispose();
        page.reset();
        settle();
    }
}

TEST_F(PlayerPageTest, KeysAndTapsDriveTheController) {
    auto p = series();
    open(p);
    playing(60 * kSec, 45 * 60 * kSec);
    // In a view 1280 wide, 640 is the exact middle and counts as the right half. From 60 s a
    // forward step of 15 s gives 75 s.
    page->doubleTap(640, 1280);  // exactly the middle: forward
    ASSERT_FALSE(engine->seeks.empty());
    EXPECT_EQ(engine->seeks.back(), 75 * kSec);
    EXPECT_EQ(page->seekFlashTextValue(), "15s+");
    page->doubleTap(100, 1280);
    EXPECT_TRUE(page->seekFlashBackward());
    // Volume moves in steps of 5 and stops at 100. Mute reports 0 but remembers the level, so the
    // second toggle returns to 95 and not to 100.
    page->volumeUp();
    EXPECT_EQ(state().volume, 100);
    page->volumeDown();
    EXPECT_EQ(state().volume, 95);
    page->toggleMute();
    EXPECT_EQ(state().volume, 0);
    page->toggleMute();
    EXPECT_EQ(state().volume, 95);
    EXPECT_TRUE(state().controlsVisible);
    page->tap();
    EXPECT_FALSE(state().controlsVisible);
    page->togglePlayPause();
    EXPECT_EQ(engine->pauses, 1);
    // Scrubbing shows the dragged position and seeks at the end.
    page->scrubTo(61.6);
    EXPECT_EQ(page->positionText(), "01:02");
    page->commitScrub();
    settle();
    EXPECT_EQ(engine->seeks.back(), 62 * kSec);
    EXPECT_FALSE(state().scrubPosition.has_value());
    // The pointer hides 3 s into full screen and comes back on a move.
    page->windowFullScreenChanged(true);
    // 100 ms beyond the 3 s limit, so the hide timer has certainly fired by the check.
    advance(3100ms);
    EXPECT_TRUE(page->pointerHidden());
    page->pointerMoved();
    EXPECT_FALSE(page->pointerHidden());
}

TEST_F(PlayerPageTest, UpNextCountsDownAndOpensTheNextEpisodeOnce) {
    open(series());
    const int64_t d = 45 * 60 * kSec;
    // With 59 s left the card is in its compact stage; the seconds are counted out only close to
    // the end.
    playing(d - 59 * kSec, d);
    EXPECT_EQ(page->upNextStage(), "compact");
    EXPECT_EQ(page->nextEpisodeText(), QString::fromUtf8("S1E2 \u00B7 Second"));
    // 9.4 s are left, which the card shows as 9.
    engine->events().position.publish(d - 9'400'000);
    settle();
    EXPECT_EQ(page->upNextStage(), "countdown");
    EXPECT_EQ(page->upNextSeconds(), 9);
    // The engine reports the end in two ways at once, by the completed flag and by a position
    // equal to the duration. Together they must open the next episode one time, which gives two
    // opens in all.
    engine->events().completed.publish(true);
    engine->events().position.publish(d);
    settle();
    ASSERT_EQ(engine->opens.size(), 2u);
    EXPECT_EQ(engine->opens[1].url, "http://127.0.0.1/e2.mp4");
    EXPECT_EQ(page->currentIndex(), 1);
    // The page already stands on e2, the last item, so a late accept finds nothing to move to and
    // the number of opens stays at 2.
    page->acceptNextEpisode();  // a tap racing the end
    settle();
    EXPECT_EQ(engine->opens.size(), 2u);
}

TEST_F(PlayerPageTest, ADismissedCardStaysAwayAndAShortEpisodeCountsDownItself) {
    open(series());
    const int64_t d = 45 * 60 * kSec;
    playing(d - 30 * kSec, d);
    page->dismissNextEpisode();
    // A later position, still inside the card's window, would bring the card back if the dismissal
    // were not remembered.
    engine->events().position.publish(d - 20 * kSec);
    settle();
    EXPECT_EQ(page->upNextStage(), "hidden");

    // A four-minute episode: nothing while it plays, ten seconds after its end the next opens;
    // cancel during the countdown stops it.
    engine = std::make_shared<FakePlaybackBackend>();
    page->onDispose();
    open(series());
    // 140 s remain of a 240 s episode. The countdown starts only with the completed event and then
    // runs on the clock, not on engine positions.
    playing(100 * kSec, 240 * kSec);
    EXPECT_EQ(page->upNextStage(), "hidden");
    engine->events().completed.publish(true);
    settle();
    EXPECT_EQ(page->upNextStage(), "countdown");
    EXPECT_EQ(page->upNextSeconds(), 10);
    advance(3000ms);
    EXPECT_EQ(page->upNextSeconds(), 7);
    page->dismissNextEpisode();
    // 7 s were left at the dismissal, so 12 s would be ample for a countdown that was still
    // running to open the next episode.
    advance(12000ms);
    EXPECT_EQ(engine->opens.size(), 1u);
}

TEST_F(PlayerPageTest, SettingsSheetRowsFollowTheContent) {
    struct Case {
        StreamType type;
        QStringList firstWords;
    };
    // Rows in display order. Live has no speed row, and only a series offers autoplay of the next
    // episode; pick() indexes in other tests depend on this order.
    const Case cases[] = {
        {StreamType::live, {"player_sleep_timer", "player_subtitle_size", "player_subtitle_background", "player_stream_info"}},
        {StreamType::movie,
         {"player_speed", "player_sleep_timer", "player_subtitle_size", "player_subtitle_background", "player_stream_info"}},
        {StreamType::series,
         {"player_speed", "player_sleep_timer", "player_subtitle_size", "player_subtitle_background", "player_autoplay_next",
          "player_stream_info"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(toName(c.type).toStdString());
        engine = std::make_shared<FakePlaybackBackend>();
        auto p = series();
        // The same two items serve all three cases, so differences in the rows come from the
        // content type alone.
        p.contentType = c.type;
        open(p);
        page->openSettingsMenu();
        settle();
        QStringList names;
        // A row label may carry its current value after a spaced middle dot. Only the part before
        // it is compared, so default values do not matter here.
        for (const QString &l : sheetLabels()) names << l.section(QStringLiteral("  \u00B7  "), 0, 0);
        EXPECT_EQ(names, c.firstWords);
        EXPECT_TRUE(state().controlsVisible);
        dialogs->back();
        settle();
        page->onDispose();
        page.reset();
    }
}

TEST_F(PlayerPageTest, SleepTimerPausesSavesAndEndsTheWatchOnceEvenWhenThePageClosesThen) {
    auto p = series();
    p.contentType = StreamType::movie;
    p.items = {item("m1", "Film")};
    open(p);
    playing(0, 90 * 60 * kSec);
    advance(10000ms);  // watched for a while
    // Jumps to ten minutes, so the watch has a real position to save when the timer ends it.
    engine->events().position.publish(600 * kSec);
    settle();
    page->openSettingsMenu();
    settle();
    pick(1);  // sleep timer
    EXPECT_EQ(sheetLabels(), (QStringList{"player_switch_off", "player_sleep_timer_minutes(15)", "player_sleep_timer_minutes(30)",
                                          "player_sleep_timer_minutes(60)", "player_sleep_timer_minutes(90)"}));
    // Row 3 of this second sheet is 60 minutes: row 0 switches the timer off, and 15 and 30 come
    // before it.
    pick(3);
    EXPECT_EQ(state().sleepTimerMinutes, 60);
    // Taken after the timer is set, so saves from the earlier playback do not count towards the
    // one expected below.
    const size_t savesBefore = progress->saves.size();
    advance(std::chrono::minutes(60));
    EXPECT_EQ(state().sleepTimerMinutes, 0);
    EXPECT_GE(engine->pauses, 1);
    page->onDispose();  // closing at the same moment
    settle();
    // Both the timer's end and the page's disposal can finish a watch. Exactly one more save and
    // one watch_complete show that the second of them finds the work already done.
    EXPECT_EQ(progress->saves.size(), savesBefore + 1);
    EXPECT_EQ(analytics->count("watch_complete"), 1);
    page.reset();
}

TEST_F(PlayerPageTest, AudioSheetListsRealTracksAndRemembersThePick) {
    auto p = series();
    p.contentType = StreamType::movie;
    p.items = {item("m1", "Film")};
    open(p);
    TrackLists lists;
    lists.audio.push_back({"1", std::nullopt, "eng"});
    lists.audio.push_back({"2", std::nullopt, "xx"});
    engine->events().tracks.publish(lists);
    TrackSelection sel;
    // Index 3 is the second track pushed above, since a new TrackLists already begins with two
    // audio entries. The sheet leaves those two out, which is why two rows are expected and the
    // second is selected.
    sel.audio = lists.audio[3];
    engine->events().track.publish(sel);
    playing(5 * kSec, 90 * 60 * kSec);
    page->openAudioMenu();
    settle();
    const auto rows = topDialog()["properties"].toMap()["rows"].toList();
    ASSERT_EQ(rows.size(), 2);
    // The code eng is turned into a language name key. The code xx has no known name, so that
    // track falls back to a numbered label.
    EXPECT_EQ(rows[0].toMap()["label"].toString(), "language_en");
    EXPECT_EQ(rows[1].toMap()["label"].toString(), "player_audio_n(2)");
    EXPECT_FALSE(rows[0].toMap()["selected"].toBool());
    EXPECT_TRUE(rows[1].toMap()["selected"].toBool());
    pick(0);
    ASSERT_FALSE(engine->trackSets.empty());
    EXPECT_EQ(engine->trackSets.back(), (std::pair<TrackKind, QString>{TrackKind::audio, "1"}));
    EXPECT_EQ(analytics->count("player_track_change"), 1);
}

TEST_F(PlayerPageTest, AspectPickSavesTheFitOnlyWhenItChanged) {
    int saves = 0;
    // Counts calls to the saver. The loader is null, so no stored aspect can interfere.
    settings = std::make_shared<PlayerSettingsHolder>(nullptr, [&saves](PlayerSettings) -> QCoro::Task<void> {
        ++saves;
        co_return;
    });
    open(series());
    // The first round changes the fit to cover and saves it. The second picks the same row again
    // and must not save, so one save is expected after two picks.
    for (int round = 0; round < 2; ++round) {
        page->openAspectMenu();
        settle();
        pick(1);  // cover
    }
    EXPECT_EQ(state().fit, VideoFit::cover);
    EXPECT_EQ(settings->current().aspect, "cover");
    EXPECT_EQ(saves, 1);
}

TEST_F(PlayerPageTest, ThePlayOnTvRequestCarriesTheEpisodeAndItsTracks) {
    open(series());
    TrackLists lists;
    // This track has a title but no language code. The request still carries en, so the language
    // is worked out from the title.
    lists.audio.push_back({"1", "English", std::nullopt});
    TrackSelection sel;
    sel.audio = lists.audio[2];
    // An explicit choice of no subtitles. It travels as subtitlesOff, with the subtitle language
    // left empty.
    sel.subtitle = MediaTrack::noTrack();
    engine->events().tracks.publish(lists);
    engine->events().track.publish(sel);
    playing(42 * kSec, 45 * 60 * kSec);
    const auto r = page->currentRemotePlayRequest();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->kind, RemotePlayContentType::series);
    EXPECT_EQ(r->accountId, "acc");
    EXPECT_EQ(r->streamId, "e1");
    EXPECT_EQ(r->seriesId, std::optional<QString>("s9"));
    EXPECT_EQ(r->seasonNumber, 1);
    EXPECT_EQ(r->episodeNumber, 1);
    EXPECT_EQ(r->title, "Show");
    EXPECT_EQ(r->startPosition, std::chrono::microseconds(42 * kSec));
    EXPECT_EQ(r->wasPlaying, true);
    EXPECT_EQ(r->audioLanguage, std::optional<QString>("en"));
    EXPECT_TRUE(r->subtitlesOff);
    EXPECT_FALSE(r->subtitleLanguage.has_value());
    EXPECT_FALSE(r->channelKey.has_value());
}

TEST_F(PlayerPageTest, LeavingTwiceStopsOnce) {
    open(series());
    playing(9 * kSec, 45 * 60 * kSec);
    // The second call comes while the page is already leaving and must not pause the engine again.
    page->leave();
    page->leave();
    EXPECT_EQ(engine->pauses, 1);
    EXPECT_TRUE(page->isLeaving());
}

TEST_F(PlayerPageTest, RetryReopensFromTenSecondsOnAndFromTheStartBelow) {
    // Just below and exactly at the 10 s limit: a retry at 9 s starts over, while one at 10 s
    // returns to that position.
    for (int64_t at : {9 * kSec, 10 * kSec}) {
        SCOPED_TRACE(at);
        engine = std::make_shared<FakePlaybackBackend>();
        open(series());
        playing(at, 45 * 60 * kSec);
        page->playerController()->failWithMessage("gone");
        settle();
        EXPECT_EQ(page->errorMessage(), "gone");
        // Drops seeks made so far, so what is found below comes from the retry alone.
        engine->seeks.clear();
        page->retryCurrent();
        settle();
        EXPECT_EQ(engine->opens.size(), 2u);
        EXPECT_TRUE(page->errorMessage().isEmpty());
        if (at >= 10 * kSec) {
            EXPECT_EQ(engine->seeks, std::vector<int64_t>{at});
        } else {
            EXPECT_TRUE(engine->seeks.empty());
        }
        page->onDispose();
        page.reset();
        settle();
    }
}

// The engine reports the position many times a second: the screen hears of a property only when
// the value it reads changed, and of every property whose value changed.
TEST_F(PlayerPageTest, TheScreenIsToldOfEveryChangeItShowsAndOfNothingElse) {
    open(series());
    playing(60 * kSec, 45 * 60 * kSec);
    const QMetaObject *meta = page->metaObject();
    std::vector<QMetaProperty> properties;
    std::map<QByteArray, std::unique_ptr<QSignalSpy>> spies;  // by notify signal
    // Starting at propertyOffset() leaves out inherited properties and covers those the page class
    // declares itself. A property added there later is checked without touching this test.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        properties.push_back(p);
        // Several properties may share one notify signal, so there is one spy for each signal and
        // not for each property.
        if (!spies.count(p.notifySignal().name())) spies.emplace(p.notifySignal().name(), std::make_unique<QSignalSpy>(page.get(), p.notifySignal()));
    }
    auto values = [&] {
        std::map<QByteArray, QVariant> out;
        for (const auto &p : properties) out[p.name()] = p.read(page.get());
        return out;
    };
    // Signals the page sends for its own fields, also when nothing the player state shows moved.
    const std::set<QByteArray> pageSignals{"pageChanged", "panelChanged", "subtitlesChanged"};
    // A step without `exactly` is still held to both general rules below; only the precise set of
    // signals is left open.
    struct Step {
        const char *what;
        std::function<void()> act;
        std::optional<std::set<QByteArray>> exactly;  // the signals sent, when the step fixes them
    };
    // The steps build on each other, so their order matters: the pointer hides only because full
    // screen came just before. Starting from 60 s, positions of 60.4 s and 60.9 s send nothing,
    // and 61 s is the first to change the shown time.
    const std::vector<Step> steps{
        {"a position inside the same second", [&] { engine->events().position.publish(60 * kSec + 400'000); }, std::set<QByteArray>{}},
        {"another one", [&] { engine->events().position.publish(60 * kSec + 900'000); }, std::set<QByteArray>{}},
        {"the next second", [&] { engine->events().position.publish(61 * kSec); }, std::set<QByteArray>{"positionChanged"}},
        {"the duration", [&] { engine->events().duration.publish(46 * 60 * kSec); }, std::set<QByteArray>{"durationChanged"}},
        {"buffering", [&] { engine->events().buffering.publish(true); }, std::set<QByteArray>{"bufferingChanged"}},
        {"a tap", [&] { page->tap(); }, std::nullopt},
        {"volume down", [&] { page->volumeDown(); }, std::nullopt},
        {"a seek forward", [&] { page->seekForward(); }, std::nullopt},
        {"full screen", [&] { page->windowFullScreenChanged(true); }, std::nullopt},
        {"the pointer hides", [&] { advance(3100ms); }, std::nullopt},
        {"a failure", [&] { page->playerController()->failWithMessage("gone"); }, std::nullopt},
        {"the next episode", [&] { page->nextItem(); }, std::nullopt},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        // Values are taken before and after the step, and the spies are cleared in between, so
        // signals and changes belong to this step only.
        const auto before = values();
        for (auto &[name, spy] : spies) spy->clear();
        step.act();
        settle();
        const auto after = values();
        std::set<QByteArray> sent;
        for (auto &[name, spy] : spies)
            if (!spy->isEmpty()) sent.insert(name);
        // First direction: a property whose value differs must have had its notify signal sent, or
        // the screen would keep showing the old value.
        for (const auto &p : properties) {
            if (before.at(p.name()) != after.at(p.name())) {
                EXPECT_TRUE(sent.count(p.notifySignal().name())) << p.name() << " changed unannounced";
            }
        }
        // Second direction: a signal that was sent needs at least one of its properties to have
        // changed. The page's own signals are exempt.
        for (const auto &name : sent) {
            if (pageSignals.count(name)) continue;
            bool moved = false;
            for (const auto &p : properties)
                moved = moved || (p.notifySignal().name() == name && before.at(p.name()) != after.at(p.name()));
            EXPECT_TRUE(moved) << name.constData() << " sent for no change";
        }
        if (step.exactly) {
            EXPECT_EQ(sent, *step.exactly);
        }
    }
}

TEST_F(PlayerPageTest, TheDeviceLimitStopsASignedInUserAtTheStartOrOnTheMinuteButNeverAGuest) {
    struct Case {
        const char *name;
        bool guest, blockedAtStart, blockedLater, stopped;
    } cases[] = {
        {"blocked start", false, true, true, true},
        {"blocked on the 60 s tick", false, false, true, true},
        {"guest", true, true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        engine = std::make_shared<FakePlaybackBackend>();
        // Set before open(), because the controller receives the pointer while the page is being
        // opened.
        access = std::make_shared<ScriptedAccess>();
        access->guest = c.guest;
        access->blocked = c.blockedAtStart;
        // The router is shared, and a stopped case leaves it on the device limit route. Going back
        // home keeps that from passing as the next case's result.
        router->replaceAll(routes::home, true);
        settle();
        open(series());
        // A block at the start prevents the stream from opening at all. The guest has the same
        // verdict waiting but is not checked, so the stream opens.
        EXPECT_EQ(engine->opens.size(), c.blockedAtStart && c.stopped ? 0u : 1u);
        if (!engine->opens.empty()) {
            playing(10 * kSec, 45 * 60 * kSec);
            access->blocked = c.blockedLater;
            // Playing time counts, not wall time: one minute of it sends the next report.
            for (int s = 0; s < 13; ++s) {
                // Positions run 11, 16 and so on up to 71 s, each followed by 5 s on the clock.
                // That is over a minute of playing from the 10 s start, enough for the next report
                // to fall due.
                engine->events().position.publish((11 + 5 * s) * kSec);
                advance(5000ms);
            }
        }
        EXPECT_EQ(state().deviceBlocked, c.stopped);
        EXPECT_EQ(router->currentRouteName().value_or(QString()), c.stopped ? routes::deviceLimit : routes::home);
        if (c.guest) {
            EXPECT_EQ(access->reports, 0);
        }
        if (c.stopped && !c.blockedAtStart) {
            // One report at the start, which was granted, and at least one more on the minute,
            // which was blocked.
            EXPECT_GE(access->reports, 2);
            EXPECT_GE(engine->pauses, 1);
        }
        page->onDispose();
        page.reset();
        settle();
    }
}

TEST_F(PlayerPageTest, ALiveChannelThatFallsBehindShowsTheLiveBadgeFromTenSecondsOn) {
    PlayerPageParams p;
    p.contentType = StreamType::live;
    p.items = {item("c1", "News")};
    open(p);
    // A live stream has no length, so the duration is 0.
    playing(0, 0);
    // The stream plays at half speed: it trails the wall clock by half a second every second.
    int64_t position = 0;
    std::vector<int64_t> lags;
    bool badgeBelowTen = false;
    // 24 s on the clock against 12 s of stream leave a lag of about 12 s, enough to pass the limit
    // of 10 s with some margin.
    for (int s = 0; s < 24; ++s) {
        position += kSec / 2;
        engine->events().position.publish(position);
        advance(1000ms);
        // Keeps a lag only when it differs from the last one kept, so the list holds the steps by
        // which it moved.
        if (lags.empty() || lags.back() != state().lag) lags.push_back(state().lag);
        if (state().lag < 10 * kSec && page->showLiveBar()) badgeBelowTen = true;
    }
    EXPECT_FALSE(badgeBelowTen);
    EXPECT_GE(state().lag, 10 * kSec);
    EXPECT_TRUE(page->showLiveBar());
    // Lags are in microseconds, so each step must be a full second or more, and upwards. Smaller
    // steps would make the screen redraw for changes it cannot show.
    for (size_t i = 1; i < lags.size(); ++i) EXPECT_GT(lags[i] - lags[i - 1], 999'999) << "lag moves in whole seconds";
    // The badge takes the stream back to the live edge: a new open, no lag.
    page->reconnectToLiveEdge();
    settle();
    EXPECT_EQ(engine->opens.size(), 2u);
    EXPECT_EQ(state().lag, 0);
    EXPECT_FALSE(page->showLiveBar());
}

TEST_F(PlayerPageTest, UpNextIntoTheNextSeasonLetsTheEpisodePanelFollow) {
    auto p = series();
    p.items = {item("e1", "Finale", 1, 8), item("e2", "Premiere", 2, 1)};
    open(p);
    page->setPanelSeason(1);  // the user looked at season 1 in the panel
    const int64_t d = 45 * 60 * kSec;
    playing(d - 5 * kSec, d);
    engine->events().completed.publish(true);
    settle();
    ASSERT_EQ(page->currentIndex(), 1);
    // -1 means that no season is chosen by hand. The earlier choice of season 1 must not survive
    // the move into season 2, or the panel would stay on the season just finished.
    EXPECT_EQ(page->panelSeason(), -1);
}

TEST_F(PlayerPageTest, AStoredFitStillAppliesWhenTheSettingsArriveAfterTheStart) {
    // Holds the settings load open until the test completes it. The lambda's copy shares its state
    // with this one, so complete() below resumes the waiting load.
    Completion loaded;
    settings = std::make_shared<PlayerSettingsHolder>(
        [loaded]() -> QCoro::Task<std::optional<PlayerSettings>> {
            co_await loaded;
            PlayerSettings s;
            s.aspect = QStringLiteral("cover");
            co_return s;
        },
        nullptr);
    open(series());
    // The load is still pending, so the page runs with the default fit. Without this check, the
    // test could pass with settings that were there from the start.
    EXPECT_EQ(state().fit, VideoFit::contain);
    loaded.complete();
    settle();
    EXPECT_EQ(state().fit, VideoFit::cover);
}

TEST_F(PlayerPageTest, WithoutAMediaEngineThePageShowsItsErrorView) {
    engineStarts = false;
    open(series());
    EXPECT_EQ(page->errorMessage(), "player_error_playback_failed");
    // Nothing the screen can call reaches for the missing controller.
    page->retryCurrent();
    page->nextItem();
    page->selectItem(1);
    page->togglePlayPause();
    page->windowVisibilityChanged(QWindow::Minimized);
    page->openSettingsMenu();
    settle();
    // The page stopped before asking for a stream link, and neither the retry nor the item changes
    // made it ask for one afterwards.
    EXPECT_TRUE(requests.empty());
    // Leaving must also work without a controller, since it is the user's way out of the error
    // view.
    page->leave();
}

}  // namespace
}  // namespace brevlin
