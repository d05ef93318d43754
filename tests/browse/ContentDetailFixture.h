/*
 * Builds a ContentDetailScreen whose services are lambdas over the fixture's fields, so a test
 * sets a field, calls open() and then inspects the screen, the recorded requests or the router's
 * stack. The lambdas read those fields when they are called, so a change made after open() still
 * reaches later calls on the same screen. The collection controllers are shared members that
 * outlive a single screen, and their state comes from setProgress() or from replies set on the
 * scripted use cases. A test that opens a second screen disposes the first one itself; TearDown
 * disposes just the last.
 */
#pragma once
// A content-detail screen over scripted loads and real collection controllers (their use cases
// scripted): the account, the details and guide answers, and the continue-watching entries are
// the test's to choose. The router has a recording "player" page.

#include "app/browse/ContentDetailScreen.h"
#include "app/core/FlavorConfig.h"
#include "app/frame/router/AppRouter.h"
#include "app/frame/router/RouteNames.h"
#include "tests/collections/Scripted.h"
#include "tests/support/Coro.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

namespace brevlin::test {

inline Movie detailMovie(const char *id, const char *name) {
    Movie m;
    m.streamId = QString::fromUtf8(id);
    m.name = QString::fromUtf8(name);
    return m;
}

// The title is derived from the id, so "e21" becomes "Episode e21", which is the text the episode
// row labels are checked against.
inline Episode detailEpisode(const char *id, qint64 season, qint64 number, std::optional<qint64> secs = 1200) {
    Episode e;
    e.id = QString::fromUtf8(id);
    e.title = QStringLiteral("Episode ") + QString::fromUtf8(id);
    e.seasonNumber = season;
    e.episodeNumber = number;
    e.containerExtension = QStringLiteral("mkv");
    e.durationSecs = secs;
    return e;
}

// Without seasons this is a series as a list would hand it over, before its details are loaded.
// The cover doubles as the picture of episodes that have none of their own.
inline Series detailSeries(const char *id, SeasonEpisodes seasons = {}) {
    Series s;
    s.seriesId = QString::fromUtf8(id);
    s.name = QStringLiteral("The Show");
    s.cover = QStringLiteral("https://img.example/show.jpg");
    s.seasonEpisodes = std::move(seasons);
    return s;
}

// A missing stream id leaves the field unset, which is a different case from an empty text. The
// default category "5" is the one the tests name "News" in their catalogues.
inline LiveStream detailChannel(std::optional<const char *> streamId, const char *name, const char *category = "5") {
    LiveStream c;
    if (streamId) c.streamId = QString::fromUtf8(*streamId);
    c.name = QString::fromUtf8(name);
    c.categoryId = QString::fromUtf8(category);
    return c;
}

// The duration is the position reached and the total is the full length, both in seconds: 135 and
// 600 mean 22.5 % seen. For a series the stream id is the episode's, and seriesId ties the entry
// to its show.
inline ContinueWatchingEntry watched(const char *streamId, StreamType type, int64_t duration, std::optional<int64_t> total,
                                     std::optional<QString> seriesId = {}) {
    const DateTime at = DateTime::nowUtc();
    return {QStringLiteral("p-") + streamId, {}, QStringLiteral("acc-1"), streamId, type, seriesId, duration, total, at, at};
}

class DetailFixture : public ::testing::Test {
public:
    using Progress = std::vector<ContinueWatchingEntry>;

    void SetUp() override {
        // The flavor configuration is static state, so TearDown resets it; otherwise it would
        // carry over into the next test in the process.
        FlavorConfig::initialize();
        router->buildRouteTable();
        // Only the params the detail pushes are read; the player page itself runs in the journeys.
        router->bindScreen(routes::player, {QUrl(), [this] { return std::make_shared<ScreenController>(logger, router); }});
        account.id = QStringLiteral("acc-1");
        // The user name, password and host recur in the error texts thrown by the services below,
        // which lets a log test search for them.
        account.credentials = {QStringLiteral("bob"), QStringLiteral("s3cret-pass"), QStringLiteral("http://panel.example:8080"),
                               AccountSourceType::xtream};
    }
    void TearDown() override {
        // A test may end without having opened a screen, hence the null check. The screen closes
        // while the flavor configuration is still in place.
        if (screen) screen->onDispose();
        FlavorConfig::TEST_reset();
    }

    bool logged(const QString &part) const {
        return std::any_of(lines.begin(), lines.end(), [&](const QString &l) { return l.contains(part); });
    }
    // The reply has to be set before load() runs. runTask waits for the load, so the controller
    // already holds the entries on return, and the lambda's own copy answers a repeated load the
    // same way.
    void setProgress(Progress entries) {
        cwLoad->reply = [entries](const auto &) { return Result<Progress>::success(entries); };
        runTask(continueWatching->load());
    }

    ContentDetailServices services() {
        ContentDetailServices s;
        // This is a coroutine, so the throw does not leave the call itself; it surfaces where the
        // screen awaits the task.
        s.loadActiveAccount = [this]() -> QCoro::Task<Result<ActiveAccount>> {
            if (accountThrows) throw std::runtime_error("boom at http://panel.example:8080/bob/s3cret-pass");
            // Having no account is a successful answer with an empty value, not a failure, so the
            // screen has to tell the two apart.
            co_return Result<ActiveAccount>::success(ActiveAccount{hasAccount ? std::optional(account) : std::nullopt});
        };
        s.movieDetails = [this](std::optional<ItemDetailsRequest> r) -> QCoro::Task<Result<Movie>> {
            // Recorded before the throw below, so a request that ends in an exception is still
            // counted.
            detailsRequests.push_back(*r);
            if (detailsThrow) throw std::runtime_error("no answer from http://panel.example:8080/movie/bob/s3cret-pass/5.mkv?x=s3cret-pass");
            co_return movieAnswer;
        };
        s.seriesDetails = [this](std::optional<ItemDetailsRequest> r) -> QCoro::Task<Result<Series>> {
            detailsRequests.push_back(*r);
            co_return seriesAnswer;
        };
        s.epgForChannel = [this](std::optional<EpgRequest> r) -> QCoro::Task<Result<EpgData>> {
            guideRequests.push_back(r->channel);
            co_return guideAnswer;
        };
        // The screen shares these controllers with the test, so a toggle made through the screen
        // is visible here and reaches the scripted use cases.
        s.favorites = favorites;
        s.watchLater = watchLater;
        s.continueWatching = continueWatching;
        s.analytics = [this](QString n, Json p) { events.emplace_back(n, p); };
        s.openLink = [this](QString link) -> QCoro::Task<bool> {
            opened.push_back(link);
            co_return linkOpens;
        };
        s.toasts = toasts;
        // Evaluated at each call, so a test can flip tvFlavor on a screen that is already open.
        s.isTvFlavor = [this] { return tvFlavor; };
        return s;
    }

    // Opens the screen on these params and waits for its load.
    void open(QVariant item, StreamType type, QVariantList items = {}) {
        screen = std::make_shared<ContentDetailScreen>(services(), logger, router);
        ContentDetailParams p;
        p.item = std::move(item);
        p.type = type;
        p.items = std::move(items);
        // The params must be in place before onStart(), which begins the load that reads them.
        screen->setParams(p);
        screen->onStart();
        // The screen goes in as a parameter, not a capture: parameters are copied into the
        // coroutine frame, while captures would live in the temporary lambda object.
        runTask([](ContentDetailScreen *s) -> QCoro::Task<void> { co_await s->loadDone(); }(screen.get()));
    }
    // The record of the last "player" push, if any.
    const PlayerPageParams *pushedPlayer() const {
        if (router->stack().empty() || router->stack().back()->name() != routes::player) return nullptr;
        // The pointer form of any_cast gives null for another type instead of throwing. The result
        // points into the page's own params, so it is valid only while that page exists.
        return std::any_cast<PlayerPageParams>(&router->stack().back()->controller()->params());
    }

    // Members are initialised in declaration order, and later ones use earlier ones: the router
    // needs the logger, and the controllers need the selection and their use cases. Keep that
    // order when adding fields.
    std::shared_ptr<AppLogger> logger = std::make_shared<AppLogger>();
    std::shared_ptr<AppRouter> router = std::make_shared<AppRouter>(logger);
    std::shared_ptr<ToastHost> toasts = std::make_shared<ToastHost>();
    std::shared_ptr<ScriptedSelection> selection = std::make_shared<ScriptedSelection>();
    std::shared_ptr<ScriptedUseCase<std::optional<AccountIdParams>, Progress>> cwLoad =
        std::make_shared<ScriptedUseCase<std::optional<AccountIdParams>, Progress>>();
    std::shared_ptr<ScriptedUseCase<std::optional<ProgressSaveParams>, ContinueWatchingEntry>> cwSave =
        std::make_shared<ScriptedUseCase<std::optional<ProgressSaveParams>, ContinueWatchingEntry>>();
    std::shared_ptr<ScriptedUseCase<std::optional<ProgressDeleteParams>, Unit>> cwRemove =
        std::make_shared<ScriptedUseCase<std::optional<ProgressDeleteParams>, Unit>>();
    std::shared_ptr<ScriptedUseCase<std::optional<AccountIdParams>, std::vector<FavoriteEntry>>> favLoad =
        std::make_shared<ScriptedUseCase<std::optional<AccountIdParams>, std::vector<FavoriteEntry>>>();
    std::shared_ptr<ScriptedUseCase<std::optional<CollectionToggleParams>, CollectionToggleOutcome<FavoriteTag>>> favToggle =
        std::make_shared<ScriptedUseCase<std::optional<CollectionToggleParams>, CollectionToggleOutcome<FavoriteTag>>>();
    std::shared_ptr<ScriptedUseCase<std::optional<AccountIdParams>, std::vector<WatchLaterEntry>>> wlLoad =
        std::make_shared<ScriptedUseCase<std::optional<AccountIdParams>, std::vector<WatchLaterEntry>>>();
    std::shared_ptr<ScriptedUseCase<std::optional<CollectionToggleParams>, CollectionToggleOutcome<WatchLaterTag>>> wlToggle =
        std::make_shared<ScriptedUseCase<std::optional<CollectionToggleParams>, CollectionToggleOutcome<WatchLaterTag>>>();
    std::shared_ptr<FavoritesController> favorites = std::make_shared<FavoritesController>(
        FavoritesController::Services{systemClock(), favLoad, favToggle, logger, {}, selection});
    std::shared_ptr<WatchLaterController> watchLater = std::make_shared<WatchLaterController>(
        WatchLaterController::Services{systemClock(), wlLoad, wlToggle, logger, {}, selection});
    std::shared_ptr<ContinueWatchingController> continueWatching = std::make_shared<ContinueWatchingController>(
        ContinueWatchingController::Services{systemClock(), cwLoad, cwSave, cwRemove, logger, selection});

    std::shared_ptr<ContentDetailScreen> screen;
    IptvAccount account;
    bool hasAccount = true;
    bool accountThrows = false;
    bool detailsThrow = false;
    bool tvFlavor = false;
    bool linkOpens = true;
    // Details and guide fail with an empty text unless a test says otherwise, which makes the
    // screen log its own wording, such as "Failed to load series details".
    Result<Movie> movieAnswer = Result<Movie>::failure(Failure{QString()});
    Result<Series> seriesAnswer = Result<Series>::failure(Failure{QString()});
    Result<EpgData> guideAnswer = Result<EpgData>::failure(Failure{QString()});
    std::vector<ItemDetailsRequest> detailsRequests;
    std::vector<EpgChannelRef> guideRequests;
    std::vector<QString> opened;
    LogCapture log;
    // Refers to the capture's own list, so it must be declared after log, and clearing it empties
    // the capture.
    QStringList &lines = log.lines;
    std::vector<std::pair<QString, Json>> events;
};

}  // namespace brevlin::test
