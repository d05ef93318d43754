/*
 * Wires the player into the program: it registers the player's services with the locator and binds
 * the player route to a function that yields its page. Most objects are made on first use, so the
 * locator, captured by reference throughout, must outlive the router's binding and every page made
 * from it. The small adapter classes give the controller the interfaces it expects over services
 * that other modules register; when such an optional service is absent, that dependency is left
 * empty. A page gets functions rather than a ready engine, and creating its session is what starts
 * one.
 */
#include "app/player/page/PlayerRegistrations.h"

#include "app/core/FlavorConfig.h"
#include "app/core/Localization.h"
#include "app/boxstore/storage/GuestDataService.h"
#include "app/collections/CollectionControllers.h"
#include "app/core/seams/PlaybackAccess.h"
#include "app/frame/analytics/AnalyticsService.h"
#include "app/frame/router/AppRouter.h"
#include "app/frame/router/RouteNames.h"
#include "app/frame/router/RouteOverlay.h"
#include "app/library/accounts/AccountUseCases.h"
#include "app/library/catalog/CatalogUseCases.h"
#include "app/player/ScreenSaverInhibit.h"
#include "app/player/TrackChoiceStore.h"
#include "app/player/engine/MpvEngine.h"
#include "app/player/page/PlayerHost.h"
#include "app/player/page/PlayerPage.h"
#include "platform/backend/BackendSetup.h"

#include <QLocale>
#include <QQmlEngine>

namespace brevlin {

namespace {

const QUrl kPlayerScreen(QStringLiteral("qrc:/qt/qml/Brevlin/Player/qml/PlayerScreen.qml"));
const QUrl kOverlayHost(QStringLiteral("qrc:/qt/qml/Brevlin/Player/qml/OverlayHost.qml"));

// Puts one preference store behind both the reading and the writing interface; the two overloads
// of call differ only by the extra choice argument.
class StoredTrackChoices final : public TrackChoiceReader, public TrackChoiceWriter {
public:
    explicit StoredTrackChoices(std::shared_ptr<PreferenceStore<TrackChoice>> store) : m_store(std::move(store)) {}
    QCoro::Task<Result<std::optional<TrackChoice>>> call(QString key) override {
        // The store's answer is wrapped as success whatever it holds, so the controller gets no
        // failure result from this path.
        co_return Result<std::optional<TrackChoice>>::success(co_await m_store->read(key));
    }
    QCoro::Task<Result<bool>> call(QString key, TrackChoice choice) override {
        co_await m_store->write(key, choice);
        co_return Result<bool>::success(true);
    }

private:
    std::shared_ptr<PreferenceStore<TrackChoice>> m_store;
};

// The device limit as the controller reads it, over the gate that identity registers. The gate
// hands each full verdict to the device-access state itself, so the controller's own hand-over
// has nothing left to add.
class PlaybackAccessOverGate final : public ReportPlaybackHeartbeat, public DeviceAccessController, public FeatureFlagSource {
public:
    explicit PlaybackAccessOverGate(std::shared_ptr<PlaybackAccessGate> gate) : m_gate(std::move(gate)) {}
    QCoro::Task<Result<std::optional<PlaybackAccess>>> call() override {
        // A local copy of the shared pointer lives in the coroutine frame, so the gate survives
        // the wait even if this adapter is destroyed meanwhile. The progress and guest adapters
        // below do the same.
        auto gate = m_gate;
        const auto verdict = co_await gate->reportPlaying();
        if (!verdict) co_return resultFailure(verdict.failure());
        // Three outcomes stay distinct: a failed report returns the failure, a report without a
        // verdict returns success holding nothing, and a verdict returns success with only the
        // device status filled in.
        std::optional<PlaybackAccess> access;
        if (verdict.value()) {
            DeviceAccessResult device;
            device.status = verdict.value()->blocked ? DeviceAccessStatus::blocked : DeviceAccessStatus::granted;
            access = PlaybackAccess{device};
        }
        co_return Result<std::optional<PlaybackAccess>>::success(access);
    }
    void applyVerdict(DeviceAccessResult) override {}
    bool isEnabled(const QString &flag) const override {
        // Only the device-limit flag is decided by the gate; for any other name this source
        // answers true.
        return flag != QLatin1String("device_limit_enabled") || m_gate->deviceLimitEnabled();
    }

private:
    std::shared_ptr<PlaybackAccessGate> m_gate;
};

// Progress goes to the continue-watching list the rest of the program shows.
class ProgressOverContinueWatching final : public WatchProgressSink {
public:
    explicit ProgressOverContinueWatching(std::shared_ptr<ContinueWatchingController> list) : m_list(std::move(list)) {}
    QCoro::Task<void> saveProgress(int positionSecs, QString streamId, StreamType streamType,
                                   std::optional<int> totalDurationSecs, std::optional<QString> seriesId) override {
        auto list = m_list;
        // The total is widened from int to 64 bits by hand, and an unknown total stays empty
        // instead of becoming 0. The list takes the stream id first and the position third, unlike
        // this interface.
        std::optional<int64_t> total;
        if (totalDurationSecs) total = *totalDurationSecs;
        co_await list->saveProgress(std::move(streamId), streamType, positionSecs, std::move(seriesId), total);
    }

private:
    std::shared_ptr<ContinueWatchingController> m_list;
};

// A guest's playback is not held to the cloud's device limit.
class GuestModeOverService final : public GuestModeTest {
public:
    explicit GuestModeOverService(std::shared_ptr<GuestDataService> guests) : m_guests(std::move(guests)) {}
    QCoro::Task<Result<bool>> isGuestModeActive() override {
        auto guests = m_guests;
        co_return co_await guests->isSessionActive();
    }

private:
    std::shared_ptr<GuestDataService> m_guests;
};

// Where a movie or episode starts when the opener names no position: the selected account's saved
// position, back to the start when it is too near either end; live channels always start live.
QCoro::Task<int64_t> savedStartOf(std::shared_ptr<ContinueWatchingController> list, PlaybackItem item, StreamType type) {
    constexpr int64_t kSecond = 1'000'000;
    // Live channels and a missing list return before anything is loaded, so they cost no read.
    if (type == StreamType::live || !list) co_return 0;
    if (!list->isLoaded()) co_await list->load();
    // Loading may end in a state other than loaded; the item then starts at 0 instead of failing
    // to open.
    const auto *loaded = std::get_if<ContinueWatchingLoaded>(&list->state());
    if (!loaded) co_return 0;
    for (const ContinueWatchingEntry &e : loaded->entries) {
        // Both id and type must match, because the same id may occur under different types. The
        // first match decides and ends the search.
        if (e.streamId != item.id || e.streamType != type) continue;
        // The total saved with the entry wins over the item's own duration; if neither is known,
        // the position rule gets an empty total.
        const std::optional<int> total = e.totalDuration ? std::optional<int>(int(*e.totalDuration)) : item.durationSecs;
        // The list counts in seconds and the page in microseconds: a result of 90 becomes
        // 90'000'000. The multiplication is done in 64 bits, as an int would overflow beyond 2147
        // seconds.
        co_return int64_t(resumePositionFor(int(e.duration), total)) * kSecond;
    }
    co_return 0;
}

Localizer localizerOf(ServiceLocator &r) {
    return [&r](const QString &key, const QVariantMap &args) {
        // Checked on each call, so texts work as soon as translations are registered; until then
        // the key itself is shown.
        if (!r.isRegistered<Translations>()) return key;
        std::unordered_map<QString, QString> filled;
        for (auto it = args.begin(); it != args.end(); ++it) filled.emplace(it.key(), it.value().toString());
        return r.resolve<Translations>()->text(key, filled);
    };
}

}  // namespace

std::function<QCoro::Task<Result<StreamLink>>(StreamLinkRequest)> playerStreamLinks(ServiceLocator &r) {
    return [&r](StreamLinkRequest request) -> QCoro::Task<Result<StreamLink>> {
        // The source is looked up per request and kept in the coroutine frame until the link
        // arrives.
        auto source = r.resolve<GetStreamSource>();
        std::optional<StreamLinkRequest> argument(std::move(request));
        co_return co_await source->call(std::move(argument));
    };
}

void registerPlayerScreens(ServiceLocator &r, AppRouter &router) {
    // A store that is already registered is kept, so this must not run unconditionally.
    if (!r.isRegistered<PreferenceStore<TrackChoice>>()) registerTrackChoiceStore(r);
    r.registerLazy<OnlineSubtitleService>([] {
        // The service is given a getter for the client. A backend that is not initialised yields a
        // null client here instead of an exception.
        return std::make_shared<OnlineSubtitleService>(edgeFunctionOver([]() -> std::shared_ptr<BackendClient> {
            try {
                return backendClient();
            } catch (const BackendNotInitialized &) {
                return nullptr;
            }
        }));
    });
    r.registerLazy<OnlineSubtitleRepository>(
        [&r] { return std::make_shared<OnlineSubtitleRepository>(r.resolve<OnlineSubtitleService>(), r.resolve<AppLogger>()); });
    r.registerLazy<SearchOnlineSubtitles>(
        [&r] { return std::make_shared<SearchOnlineSubtitles>(r.resolve<OnlineSubtitleService>(), r.resolve<AppLogger>()); });
    r.registerLazy<DownloadOnlineSubtitle>([&r] { return std::make_shared<DownloadOnlineSubtitle>(r.resolve<OnlineSubtitleRepository>()); });
    // A factory, unlike its lazy neighbours: each page resolves a subtitle controller of its own.
    r.registerFactory<SubtitleOverlayController>([&r] {
        return std::make_shared<SubtitleOverlayController>(r.resolve<SearchOnlineSubtitles>(), r.resolve<DownloadOnlineSubtitle>());
    });
    if (!r.isRegistered<PlayerSettingsHolder>()) r.registerLazy<PlayerSettingsHolder>([&r] {
        auto store = r.resolve<PreferenceStore<PlayerSettings>>();
        return std::make_shared<PlayerSettingsHolder>([store] { return store->load(); },
                                                      [store](PlayerSettings s) { return store->save(std::move(s)); });
    });
    r.registerLazy<ScreenSaverInhibitor>([] { return std::make_shared<DbusScreenSaverInhibitor>(QStringLiteral("Brevlin")); });

    // The router stores the route function below, so a strong pointer captured there would make a
    // cycle and keep the router alive for good. shared_from_this needs a router already owned by a
    // shared pointer.
    std::weak_ptr<AppRouter> weakRouter = router.shared_from_this();
    r.registerLazy<PlayerHost>([weakRouter] {
        auto host = std::make_shared<PlayerHost>(weakRouter.lock());
        // A shared pointer owns the host. Without this call the QML engine could claim the
        // parentless object and delete it a second time.
        QQmlEngine::setObjectOwnership(host.get(), QQmlEngine::CppOwnership);
        return host;
    });
    // The mini player of a minimised page, over every route.
    r.registerLazy<RouteOverlay>([&r] {
        auto overlay = std::make_shared<RouteOverlay>(
            kOverlayHost, QVariantMap{{QStringLiteral("host"), QVariant::fromValue<QObject *>(r.resolve<PlayerHost>().get())}});
        QQmlEngine::setObjectOwnership(overlay.get(), QQmlEngine::CppOwnership);
        return overlay;
    });
    router.bindScreen(routes::player, {kPlayerScreen, [&r, weakRouter]() -> std::shared_ptr<ScreenController> {
        auto host = r.resolve<PlayerHost>();
        // An expanded mini player comes back as the same page.
        if (auto back = host->takeExpanding()) return back;
        // Reached only when the host had no page to hand back; a returning page keeps its session
        // and needs none of this.
        PlayerPageDeps d;
        d.host = host;
        d.logger = r.resolve<AppLogger>();
        d.router = weakRouter.lock();
        d.clock = systemClock();
        d.createSession = [&r]() -> PlayerSession {
            auto created = MpvEngine::create();
            if (!created) {
                r.resolve<AppLogger>()->logError(QStringLiteral("The media engine could not start: ") + created.failure().message,
                                                 QStringLiteral("PlayerPage"));
                // An empty session has no controller, which makes the page show its own session
                // error in place of the player state's message.
                return {};
            }
            // Ownership moves to a shared pointer because the controller and the session both hold
            // the engine.
            std::shared_ptr<MpvEngine> engine(std::move(created).value().release());
            auto choices = std::make_shared<StoredTrackChoices>(r.resolve<PreferenceStore<TrackChoice>>());
            PlayerControllerDeps c;
            c.engine = engine;
            c.clock = systemClock();
            if (r.isRegistered<AnalyticsService>()) c.analytics = r.resolve<AnalyticsService>();
            c.loadTrackChoice = choices;
            c.saveTrackChoice = choices;
            c.screenSaver = r.resolve<ScreenSaverInhibitor>();
            if (r.isRegistered<ContinueWatchingController>())
                c.continueWatching = std::make_shared<ProgressOverContinueWatching>(r.resolve<ContinueWatchingController>());
            if (r.isRegistered<GuestDataService>())
                c.guestMode = std::make_shared<GuestModeOverService>(r.resolve<GuestDataService>());
            if (r.isRegistered<PlaybackAccessGate>()) {
                // One adapter fills three roles, so heartbeat, device access and flags are either
                // all present or all empty.
                auto access = std::make_shared<PlaybackAccessOverGate>(r.resolve<PlaybackAccessGate>());
                c.heartbeat = access;
                c.deviceAccess = access;
                c.flags = access;
            }
            const Localizer localize = localizerOf(r);
            c.localize = [localize](const QString &k) { return localize(k, {}); };
            // Keeps the part before the underscore: "de_AT" gives "de".
            c.deviceLanguage = QLocale::system().name().section(QLatin1Char('_'), 0, 0);
            // The last member is a plain pointer for the video item; it stays valid only while the
            // shared engine beside it is held.
            return {std::make_shared<PlayerController>(std::move(c)), engine, engine.get()};
        };
        d.activeAccount = [&r]() -> QCoro::Task<std::optional<IptvAccount>> {
            auto active = co_await r.resolve<LoadActiveAccount>()->call();
            // A failed load is treated as having no active account.
            if (!active) co_return std::nullopt;
            co_return active.value().account;
        };
        d.streamLink = playerStreamLinks(r);
        if (r.isRegistered<ContinueWatchingController>())
            d.resumePosition = [list = r.resolve<ContinueWatchingController>()](PlaybackItem item, StreamType type) {
                // The list and item are passed by value into the coroutine, so the task does not
                // depend on this lambda staying alive.
                return savedStartOf(list, std::move(item), type);
            };
        d.subtitles = r.resolve<SubtitleOverlayController>();
        d.settings = r.resolve<PlayerSettingsHolder>();
        d.toasts = r.resolve<ToastHost>();
        d.dialogs = r.resolve<DialogPresenter>();
        if (r.isRegistered<AnalyticsService>()) d.analytics = r.resolve<AnalyticsService>();
        d.playOnTv = [&r, dialogs = d.dialogs, toasts = d.toasts]() -> std::unique_ptr<PlayOnTvControl> {
            // A null control makes the page report remote play as disabled.
            if (!r.isRegistered<RemotePlaySenderController>()) return nullptr;
            return std::make_unique<PlayOnTvControl>(r.resolve<RemotePlaySenderController>(), dialogs, toasts);
        };
        d.localize = localizerOf(r);
        // Read once per page; without translations the default "en" stays.
        if (r.isRegistered<Translations>()) d.interfaceLanguage = r.resolve<Translations>()->locale();
        // The desktop player never shows a list panel: its play list holds the item played, or a
        // series' episodes that the previous and next buttons and up-next move through.
        if (r.isRegistered<PlayerSidePanels>() && FlavorConfig::isTvFlavorOrFalse())
            d.sidePanel = r.resolve<PlayerSidePanels>()->sourceFor;
        return std::make_shared<PlayerPage>(std::move(d));
    }});
}

}  // namespace brevlin
