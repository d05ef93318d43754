/*
 * Wires the collection services into the service locator and binds their two pages to the router.
 * registerCollections() supplies the backend getter and the category loader, and
 * registerCollectionServices() registers the chain from cloud source through repository and use
 * case to controller. The registered lambdas resolve what they need when they run, so their order
 * among themselves is free, but the locator must outlive them. The pages reach the controllers
 * through AppCollections, so that they share their state.
 */
#include "app/collections/CollectionRegistrations.h"

#include "app/collections/CategoryVisibilityPageController.h"
#include "app/collections/FavoritesPage.h"
#include "app/core/FlavorConfig.h"
#include "app/frame/analytics/AnalyticsService.h"
#include "app/frame/router/AppRouter.h"
#include "app/frame/router/RouteNames.h"
#include "app/library/catalog/CatalogUseCases.h"
#include "platform/backend/BackendSetup.h"

namespace brevlin {

// Keeps the first controller it resolves, so callers share one list and one queue of toggles. Code
// that resolves FavoritesController itself goes past this shared one, as the type is registered as
// a factory.
std::shared_ptr<FavoritesController> AppCollections::favorites() {
    if (!m_favorites) m_favorites = m_registry.resolve<FavoritesController>();
    return m_favorites;
}

std::shared_ptr<WatchLaterController> AppCollections::watchLater() {
    if (!m_watchLater) m_watchLater = m_registry.resolve<WatchLaterController>();
    return m_watchLater;
}

// Holds no member of its own: sharing this controller is left to its lazy registration.
std::shared_ptr<ContinueWatchingController> AppCollections::continueWatching() {
    return m_registry.resolve<ContinueWatchingController>();
}

std::shared_ptr<CategoryVisibilityController> AppCollections::categoryVisibility() {
    return m_registry.resolve<CategoryVisibilityController>();
}

void registerCollectionServices(ServiceLocator &registry, CollectionOptions options) {
    // The lambdas below capture by value. Naming the reference `registry` in them would copy the
    // locator itself, whereas the pointer leads to the original.
    auto *r = &registry;
    auto backend = options.backend;
    const auto logger = [r] { return r->resolve<AppLogger>(); };
    // Makes a new selection object for each controller, with a label that names its list.
    const auto selection = [r, logger](const char *label) {
        return std::make_shared<ResolverAccountSelection>(r->resolve<LoadActiveAccount>(), logger(), QString::fromLatin1(label));
    };
    // Looks for the service at every event, not at registration. Without one the event is dropped,
    // and one registered later is picked up.
    const AnalyticsEvent analytics = [r](QString name, Json parameters) {
        if (r->isRegistered<AnalyticsService>()) r->resolve<AnalyticsService>()->logEvent(std::move(name), std::move(parameters));
    };

    // The sources get the getter, not a client, so they can be built before the backend is set up.
    r->registerLazy<FavoritesCloudSource>([=] { return std::make_shared<FavoritesCloudSource>(backend, logger()); });
    r->registerLazy<WatchLaterCloudSource>([=] { return std::make_shared<WatchLaterCloudSource>(backend, logger()); });
    r->registerLazy<ContinueWatchingCloudSource>([=] { return std::make_shared<ContinueWatchingCloudSource>(backend, logger()); });
    r->registerLazy<CategoryVisibilityCloudSource>(
        [=] { return std::make_shared<CategoryVisibilityCloudSource>(backend, logger()); });

    r->registerLazy<FavoritesRepository>([=] {
        return std::make_shared<FavoritesRepository>(r->resolve<FavoritesCloudSource>(), r->resolve<GuestDataService>(), logger());
    });
    r->registerLazy<WatchLaterRepository>([=] {
        return std::make_shared<WatchLaterRepository>(r->resolve<WatchLaterCloudSource>(), r->resolve<GuestDataService>(), logger());
    });
    r->registerLazy<ContinueWatchingRepository>([=] {
        return std::make_shared<ContinueWatchingRepository>(r->resolve<ContinueWatchingCloudSource>(),
                                                            r->resolve<GuestDataService>(), logger());
    });
    r->registerLazy<CategoryVisibilityRepository>([=] {
        return std::make_shared<CategoryVisibilityRepository>(r->resolve<CategoryVisibilityCloudSource>(),
                                                              r->resolve<GuestDataService>(), logger());
    });

    // The inner lambda captures `r` and `logger` by value because it runs long after this function
    // has returned. Any U used here must be constructible from its repository and a logger.
    const auto useCase = [r, logger]<typename U, typename Repo>() {
        r->registerLazy<U>([r, logger] { return std::make_shared<U>(r->resolve<Repo>(), logger()); });
    };
    // The template arguments cannot be deduced from an empty argument list, so the call operator
    // is named in order to pass them.
    useCase.operator()<LoadFavorites, FavoritesRepository>();
    useCase.operator()<ToggleFavorite, FavoritesRepository>();
    useCase.operator()<LoadWatchLater, WatchLaterRepository>();
    useCase.operator()<ToggleWatchLater, WatchLaterRepository>();
    useCase.operator()<LoadContinueWatching, ContinueWatchingRepository>();
    useCase.operator()<SaveProgress, ContinueWatchingRepository>();
    useCase.operator()<DeleteProgress, ContinueWatchingRepository>();
    useCase.operator()<LoadCategoryVisibility, CategoryVisibilityRepository>();
    useCase.operator()<SaveCategoryVisibility, CategoryVisibilityRepository>();

    // The values fill Services by position: clock, load, toggle, logger, analytics, account. A
    // member added or moved there must be matched here.
    r->registerFactory<FavoritesController>([=] {
        return std::make_shared<FavoritesController>(FavoritesController::Services{
            systemClock(), r->resolve<LoadFavorites>(), r->resolve<ToggleFavorite>(), logger(), analytics, selection("favorites")});
    });
    r->registerFactory<WatchLaterController>([=] {
        return std::make_shared<WatchLaterController>(WatchLaterController::Services{
            systemClock(), r->resolve<LoadWatchLater>(), r->resolve<ToggleWatchLater>(), logger(), analytics,
            selection("watch later")});
    });
    // Its Services has three use cases and no analytics member, so the positions differ from the
    // two lists above.
    r->registerLazy<ContinueWatchingController>([=] {
        return std::make_shared<ContinueWatchingController>(ContinueWatchingController::Services{
            systemClock(), r->resolve<LoadContinueWatching>(), r->resolve<SaveProgress>(), r->resolve<DeleteProgress>(),
            logger(), selection("continue watching")});
    });
    // Copies the category loader out of `options`, so the lambda keeps that one function and not
    // the whole struct.
    r->registerLazy<CategoryVisibilityController>([=, categories = options.cachedCategories] {
        return std::make_shared<CategoryVisibilityController>(CategoryVisibilityController::Services{
            r->resolve<LoadCategoryVisibility>(), r->resolve<SaveCategoryVisibility>(), categories, logger(), analytics,
            selection("category visibility")});
    });
    r->registerLazy<AppCollections>([r] { return std::make_shared<AppCollections>(*r); });
}

namespace {

const QUrl kFavoritesPage(QStringLiteral("qrc:/qt/qml/Brevlin/Collections/qml/FavoritesPage.qml"));

// The category page's wide layout on the desktop, the compact one otherwise.
QUrl categoryVisibilityPage() {
    return QUrl(FlavorConfig::isTvFlavorOrFalse()
                    ? QStringLiteral("qrc:/qt/qml/Brevlin/Collections/qml/CategoryVisibilityScreenCompact.qml")
                    : QStringLiteral("qrc:/qt/qml/Brevlin/Collections/qml/CategoryVisibilityScreen.qml"));
}

}  // namespace

// AppRouter is resolved at once and so must be registered before this call; the lambdas hold on to
// `r` beyond it.
void registerCollections(ServiceLocator &r) {
    CollectionOptions options;
    options.cachedCategories = [&r](AccountCredentials credentials) {
        return r.resolve<LoadCachedCategories>()->call(std::move(credentials));
    };
    // Turns the exception for a backend not yet set up into a null pointer, the "none" that
    // BackendClientGetter allows. Other exceptions pass through.
    options.backend = []() -> std::shared_ptr<BackendClient> {
        try {
            return backendClient();
        } catch (const BackendNotInitialized &) {
            return nullptr;
        }
    };
    registerCollectionServices(r, options);
    auto router = r.resolve<AppRouter>();
    // A shared pointer inside a lambda that the router keeps would make the router own itself and
    // never be freed. lock() gives null once the router is gone.
    std::weak_ptr<AppRouter> weakRouter = router;
    // Each run makes a new page controller around the shared FavoritesController, so the list
    // outlives the page.
    router->bindScreen(routes::favorites, {kFavoritesPage, [&r, weakRouter] {
        return std::make_shared<FavoritesScreenController>(r.resolve<AppCollections>()->favorites(), r.resolve<AppLogger>(),
                                                           weakRouter.lock());
    }});
    // The layout is chosen here, once, at registration; the controller is made later, when the
    // lambda runs.
    router->bindScreen(routes::categoryVisibility, {categoryVisibilityPage(), [&r, weakRouter] {
        return std::make_shared<CategoryVisibilityPageController>(r.resolve<AppCollections>()->categoryVisibility(),
                                                                  r.resolve<AppLogger>(), weakRouter.lock());
    }});
}

}  // namespace brevlin
