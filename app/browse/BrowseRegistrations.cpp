/*
 * Connects the browse screens to the application's services and routes. It registers adapters that
 * present the collection controllers and the panel information through the interfaces the screens
 * expect, then binds the home, search and detail routes to a page and a factory. A factory gathers
 * its screen's services when it runs, not at registration. Factories and adapters keep the service
 * locator by reference, so it must outlive them and the screens they make.
 */
#include "app/browse/BrowseRegistrations.h"

#include "app/boxstore/storage/RecentSearchesRepository.h"
#include "app/browse/CollectionsOverControllers.h"
#include "app/browse/ContentDetailScreen.h"
#include "app/browse/LineNotice.h"
#include "app/browse/SearchScreen.h"
#include "app/collections/CollectionRegistrations.h"
#include "app/collections/support/SupportControllers.h"
#include "app/core/FlavorConfig.h"
#include "app/frame/analytics/AnalyticsService.h"
#include "app/frame/router/AppRouter.h"
#include "app/frame/router/RouteNames.h"
#include "app/library/accounts/AccountUseCases.h"
#include "app/library/accounts/PanelInfoController.h"
#include "app/library/accounts/PanelNoticeStore.h"
#include "app/library/catalog/CatalogUseCases.h"
#include "app/library/epg/GuidePipeline.h"
#include "app/library/epg/NowNextController.h"

#include <QPointer>

namespace brevlin {

namespace {

// The home screen's catalogue loads over the library's use cases and the accounts repository.
class HomeCatalogueOverUseCases final : public HomeCatalogueSource {
public:
    // Stores just the locator. Each method resolves its use case at the time of the call, so
    // making this object does not resolve any of them.
    explicit HomeCatalogueOverUseCases(ServiceLocator &r) : m_r(r) {}
    QCoro::Task<Result<ActiveAccount>> loadActiveAccount() override { return m_r.resolve<LoadActiveAccount>()->call(); }
    QCoro::Task<Result<CatalogSnapshot>> loadCachedCatalogue(AccountCredentials c) override {
        return m_r.resolve<LoadCachedCatalogue>()->call(std::move(c));
    }
    QCoro::Task<Result<CatalogSnapshot>> loadCachedCatalogueInSteps(AccountCredentials c,
                                                                    std::function<QCoro::Task<void>(CatalogSnapshot)> firstScreen) override {
        // Passes the firstScreen callback through unchanged; the stepping is done by the use case.
        return m_r.resolve<LoadCachedCatalogue>()->callInSteps(std::move(c), std::move(firstScreen));
    }
    QCoro::Task<Result<CatalogSnapshot>> syncCatalogue(AccountCredentials c) override {
        return m_r.resolve<LoadCatalogue>()->call(std::move(c));
    }
    QCoro::Task<Result<CatalogSnapshot>> refreshCatalogue(AccountCredentials c) override {
        return m_r.resolve<RefreshCatalogue>()->call(std::move(c));
    }
    // Goes straight to the accounts repository, unlike the loads above, which go through use
    // cases.
    QCoro::Task<Result<Unit>> resetLocalSecureStorage() override {
        return m_r.resolve<AccountsRepository>()->resetLocalSecureStorage();
    }

private:
    ServiceLocator &m_r;
};

// The home screen's line notices read the accounts' panel information.
class PanelInfoOverController final : public PanelInfoSource {
public:
    explicit PanelInfoOverController(std::shared_ptr<PanelInfoController> controller) : m_controller(std::move(controller)) {}
    QCoro::Task<void> loadPanelInfo(AccountCredentials credentials, bool force) override {
        return m_controller->loadPanelInfo(std::move(credentials), force);
    }
    // Returns a copy of the entry, so the result stays valid when the controller's state changes
    // later. An unknown key gives no value.
    std::optional<ServerInfo> infoFor(const QString &key) const override {
        const auto &byKey = m_controller->state().byKey;
        const auto it = byKey.find(key);
        return it == byKey.end() ? std::nullopt : std::optional(it->second);
    }

private:
    std::shared_ptr<PanelInfoController> m_controller;
};

const QUrl kSearchPage(QStringLiteral("qrc:/qt/qml/Brevlin/Browse/qml/SearchScreenPage.qml"));

// Used by both the home and the search screen, so they read, add to and clear the history through
// the same use cases.
RecentSearchCalls recentSearchCalls(ServiceLocator &r) {
    return {[&r] { return r.resolve<GetRecentSearches>()->call(); },
            [&r](std::optional<QString> t) { return r.resolve<AddRecentSearch>()->call(std::move(t)); },
            [&r] { return r.resolve<ClearRecentSearchHistory>()->call(); }};
}

}  // namespace

// The home and search routes: their screens over the catalogue, the application root's
// collection controllers and the line notice.
void registerBrowseScreens(ServiceLocator &r, BrowseOptions options) {
    r.registerLazy<CollectionsFeed>([&r] {
        // Takes the controllers from AppCollections instead of making new ones, so the feed works
        // on the application's own lists.
        auto c = r.resolve<AppCollections>();
        return std::make_shared<CollectionsOverControllers>(CollectionsOverControllers::Controllers{
            c->favorites(), c->watchLater(), c->continueWatching(), c->categoryVisibility()});
    });
    r.registerLazy<PanelInfoSource>([&r] { return std::make_shared<PanelInfoOverController>(r.resolve<PanelInfoController>()); });
    auto router = r.resolve<AppRouter>();
    // The router holds the factories bound below. A shared pointer captured in them would make the
    // router keep itself alive, so they lock a weak one when a screen is made.
    std::weak_ptr<AppRouter> weakRouter = router;
    // settingsTab is copied into the factory because options ends with this function, while the
    // factory runs later.
    router->bindScreen(routes::home, {homeScreenPage(), [&r, weakRouter, settingsTab = options.settingsTab] {
        HomeScreenServices s;
        s.catalogue = std::make_shared<HomeCatalogueOverUseCases>(r);
        s.collections = r.resolve<CollectionsFeed>();
        s.lineNotice = std::make_shared<LineNoticeRequester>(
            r.resolve<PanelInfoSource>(), r.resolve<PanelNoticeStore>(),
            systemClock());
        s.recentSearches = recentSearchCalls(r);
        // A plain pointer gives the screen no share in the toast host, so the host must outlive
        // it.
        s.toasts = r.resolve<ToastHost>().get();
        // Resolved inside the call, so opening home does not by itself resolve the now-and-next
        // controller.
        s.resetNowNext = [&r] { r.resolve<NowNextController>()->reset(); };
        auto home = std::make_shared<HomeScreen>(std::move(s), r.resolve<AppLogger>(), weakRouter.lock());
        // The option may be an empty function; home then gets no settings tab from here.
        if (settingsTab) home->setSettingsTab(settingsTab());
        // The settings button's unread dot follows the support inbox.
        if (r.isRegistered<SupportInboxController>()) {
            auto inbox = r.resolve<SupportInboxController>();
            // Becomes null when the shell is destroyed, which the lambda below tests before using
            // it.
            QPointer<HomeShellModel> shell = home->shell();
            // The connection stores this lambda inside the inbox, so a shared pointer here would
            // keep the inbox alive through itself. Hence the weak one.
            auto follow = [shell, weak = std::weak_ptr<SupportInboxController>(inbox)] {
                if (auto i = weak.lock(); i && shell) shell->setUnreadSupport(i->hasUnread());
            };
            // With the shell as context object, Qt drops the connection when the shell is
            // destroyed, so closed home screens do not pile up receivers.
            QObject::connect(inbox.get(), &SupportInboxController::stateChanged, home->shell(), follow);
            // The signal reports later changes only; without this call the dot would not show
            // messages already unread when home opens.
            follow();
        }
        return home;
    }});
    router->bindScreen(routes::search, {kSearchPage, [&r, weakRouter] {
        SearchScreenServices s;
        s.collections = r.resolve<CollectionsFeed>();
        s.recentSearches = recentSearchCalls(r);
        // Analytics is optional: when it is not registered the member keeps its default value.
        if (r.isRegistered<AnalyticsService>()) s.analytics = r.resolve<AnalyticsService>();
        return std::make_shared<SearchScreen>(std::move(s), r.resolve<AppLogger>(), weakRouter.lock());
    }});
}

// Separate from registerBrowseScreens() because it needs a way to stop the active player, which
// the caller supplies.
void registerContentDetailRoute(ServiceLocator &r, std::function<QCoro::Task<void>()> releaseActivePlayer) {
    auto router = r.resolve<AppRouter>();
    std::weak_ptr<AppRouter> weakRouter = router;
    // Chosen once at registration, so every detail opened through this route uses the same page.
    const QUrl page = FlavorConfig::isTvFlavorOrFalse() ? compactContentDetailPage() : contentDetailPage();
    router->bindScreen(routes::contentDetail, {page, [&r, weakRouter, releaseActivePlayer] {
        ContentDetailServices s;
        // This and the four request calls below resolve their use case when invoked, not when the
        // screen is made.
        s.loadActiveAccount = [&r] { return r.resolve<LoadActiveAccount>()->call(); };
        s.movieDetails = [&r](std::optional<ItemDetailsRequest> q) { return r.resolve<GetMovieDetails>()->call(std::move(q)); };
        s.seriesDetails = [&r](std::optional<ItemDetailsRequest> q) { return r.resolve<GetSeriesDetails>()->call(std::move(q)); };
        s.epgForChannel = [&r](std::optional<EpgRequest> q) { return r.resolve<EpgForChannel>()->call(std::move(q)); };
        auto collections = r.resolve<AppCollections>();
        s.favorites = collections->favorites();
        s.watchLater = collections->watchLater();
        s.continueWatching = collections->continueWatching();
        // Home loads these lists when it opens; a detail opened later refreshes only the ones
        // older than their 300-second gate.
        s.favorites->refreshIfStale();
        s.watchLater->refreshIfStale();
        s.continueWatching->refreshIfStale();
        // Registration is checked for each event, so a service registered after the screen opened
        // is still used. Without one the event is dropped.
        s.analytics = [&r](QString name, Json params) {
            if (r.isRegistered<AnalyticsService>()) r.resolve<AnalyticsService>()->logEvent(std::move(name), std::move(params));
        };
        s.toasts = r.resolve<ToastHost>();
        // A player held in the mini player lets its stream go before the detail opens another.
        s.releaseActivePlayer = releaseActivePlayer;
        return std::make_shared<ContentDetailScreen>(std::move(s), r.resolve<AppLogger>(), weakRouter.lock());
    }});
}

}  // namespace brevlin
