#include "app/player/page/PlayerRegistrations.h"

#include "app/core/Localization.h"
#include "app/frame/analytics/AnalyticsService.h"
#include "app/frame/router/AppRouter.h"
#include "app/frame/router/RouteNames.h"
#include "app/library/accounts/AccountUseCases.h"
#include "app/player/ScreenSaverInhibit.h"
#include "app/player/TrackChoiceStore.h"
#include "app/player/engine/MpvEngine.h"
#include "app/player/page/PlayerPage.h"
#include "platform/backend/BackendSetup.h"

#include <QLocale>

namespace brevlin {

namespace {

const QUrl kPlayerScreen(QStringLiteral("qrc:/qt/qml/Brevlin/Player/qml/PlayerScreen.qml"));

// Portal and playlist links need their source clients, which are not wired into the program
// yet; panel links need neither.
class NoStreamLinkSources final : public StreamLinkSources {
public:
    QCoro::Task<std::optional<SourceLink>> createPortalLink(QString, QString, QString, QString, QString) override {
        co_return std::nullopt;
    }
    std::optional<SourceLink> playlistChannel(const QString &, const QString &) override { return std::nullopt; }
    QCoro::Task<void> loadPlaylist(QString, QString) override { co_return; }
};

class StoredTrackChoices final : public LoadTrackChoice, public SaveTrackChoice {
public:
    explicit StoredTrackChoices(std::shared_ptr<PreferenceStore<TrackChoice>> store) : m_store(std::move(store)) {}
    QCoro::Task<Result<std::optional<TrackChoice>>> call(QString key) override {
        co_return Result<std::optional<TrackChoice>>::success(co_await m_store->read(key));
    }
    QCoro::Task<Result<bool>> call(QString key, TrackChoice choice) override {
        co_await m_store->write(key, choice);
        co_return Result<bool>::success(true);
    }

private:
    std::shared_ptr<PreferenceStore<TrackChoice>> m_store;
};

Localizer localizerOf(ServiceLocator &r) {
    return [&r](const QString &key, const QVariantMap &args) {
        if (!r.isRegistered<Translations>()) return key;
        std::unordered_map<QString, QString> filled;
        for (auto it = args.begin(); it != args.end(); ++it) filled.emplace(it.key(), it.value().toString());
        return r.resolve<Translations>()->text(key, filled);
    };
}

}  // namespace

void registerPlayerScreens(ServiceLocator &r, AppRouter &router) {
    if (!r.isRegistered<PreferenceStore<TrackChoice>>()) registerTrackChoiceStore(r);
    r.registerLazy<OnlineSubtitleService>([] {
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
    r.registerFactory<SubtitleOverlayController>([&r] {
        return std::make_shared<SubtitleOverlayController>(r.resolve<SearchOnlineSubtitles>(), r.resolve<DownloadOnlineSubtitle>());
    });
    r.registerLazy<PlayerSettingsHolder>([&r] {
        auto store = r.resolve<PreferenceStore<PlayerSettings>>();
        return std::make_shared<PlayerSettingsHolder>([store] { return store->load(); },
                                                      [store](PlayerSettings s) { return store->save(std::move(s)); });
    });
    r.registerLazy<ScreenSaverInhibitor>([] { return std::make_shared<DbusScreenSaverInhibitor>(QStringLiteral("Brevlin")); });

    std::weak_ptr<AppRouter> weakRouter = router.shared_from_this();
    router.bindScreen(routes::player, {kPlayerScreen, [&r, weakRouter] {
        PlayerPageDeps d;
        d.logger = r.resolve<AppLogger>();
        d.router = weakRouter.lock();
        d.clock = systemClock();
        d.createSession = [&r]() -> PlayerSession {
            auto created = MpvEngine::create();
            if (!created) {
                r.resolve<AppLogger>()->logError(QStringLiteral("The media engine could not start: ") + created.failure().message,
                                                 QStringLiteral("PlayerPage"));
                return {};
            }
            std::shared_ptr<MpvEngine> engine(std::move(created).value().release());
            auto choices = std::make_shared<StoredTrackChoices>(r.resolve<PreferenceStore<TrackChoice>>());
            PlayerControllerDeps c;
            c.engine = engine;
            c.clock = systemClock();
            if (r.isRegistered<AnalyticsService>()) c.analytics = r.resolve<AnalyticsService>();
            c.loadTrackChoice = choices;
            c.saveTrackChoice = choices;
            c.screenSaver = r.resolve<ScreenSaverInhibitor>();
            const Localizer localize = localizerOf(r);
            c.localize = [localize](const QString &k) { return localize(k, {}); };
            c.deviceLanguage = QLocale::system().name().section(QLatin1Char('_'), 0, 0);
            return {std::make_shared<PlayerController>(std::move(c)), engine, engine.get()};
        };
        d.activeAccount = [&r]() -> QCoro::Task<std::optional<IptvAccount>> {
            auto active = co_await r.resolve<LoadActiveAccount>()->call();
            if (!active) co_return std::nullopt;
            co_return active.value().account;
        };
        auto links = std::make_shared<StreamLinks>(std::make_shared<NoStreamLinkSources>());
        d.streamLink = [links](StreamLinkRequest request) { return links->streamLink(std::move(request)); };
        d.subtitles = r.resolve<SubtitleOverlayController>();
        d.settings = r.resolve<PlayerSettingsHolder>();
        d.toasts = r.resolve<ToastHost>();
        d.dialogs = r.resolve<DialogPresenter>();
        if (r.isRegistered<AnalyticsService>()) d.analytics = r.resolve<AnalyticsService>();
        d.localize = localizerOf(r);
        if (r.isRegistered<Translations>()) d.interfaceLanguage = r.resolve<Translations>()->locale();
        if (r.isRegistered<PlayerSidePanels>()) d.sidePanel = r.resolve<PlayerSidePanels>()->sourceFor;
        return std::make_shared<PlayerPage>(std::move(d));
    }});
}

}  // namespace brevlin
