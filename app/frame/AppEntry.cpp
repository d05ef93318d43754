/*
 * Packs the caller's functions into a StartupEnvironment, lets startUp work with it on the shared
 * service locator, then resolves from that locator what the view needs: the router, the artwork
 * cache and, when registered, the translations. The order matters, because the image provider, the
 * translation scope and the appRoot property must be in place before the root QML is set.
 */
#include "app/frame/AppEntry.h"

#include "app/core/AppLogger.h"
#include "app/core/FlavorConfig.h"
#include "app/core/Localization.h"
#include "app/core/UseCase.h"
#include "app/frame/artwork/ArtworkImageProvider.h"
#include "app/frame/lifecycle/AppLifecycle.h"
#include "app/frame/router/AppRouter.h"
#include "app/frame/router/RouteNames.h"
#include "app/frame/shell/LocaleRebuildScope.h"
#include "app/frame/startup/AppRoot.h"
#include "app/frame/startup/StartUp.h"

#include <QQmlEngine>
#include <QUrl>

namespace brevlin {

namespace {
const QUrl kRootQml(QStringLiteral("qrc:/qt/qml/Brevlin/Frame/qml/Main.qml"));
const QUrl kHomePage(QStringLiteral("qrc:/qt/qml/Brevlin/Frame/startup/qml/HomeShellPage.qml"));
}

// The host is used again after each suspension, so it must outlive the returned task. The
// functions are taken by value, which keeps them alive in the coroutine whatever the caller does
// with its own copies.
QCoro::Task<void> appMain(engine::AppHost *host, std::function<std::shared_ptr<LocaleStore>()> localeStore,
                          std::function<void(ServiceLocator &)> registerServices,
                          std::function<QCoro::Task<void>()> initBackend, std::function<QCoro::Task<void>()> readAhead) {
    // The binding (the QML engine) exists as soon as the host does; the window-manager plug-in
    // must be ready before anything else runs.
    const auto answer = co_await host->messenger().invokeMethod(QStringLiteral("window_manager"),
                                                                QStringLiteral("ensureInitialized"));
    // A failed answer is only logged; the start-up goes on without it.
    if (!answer.isSuccess()) logError(QStringLiteral("window_manager did not initialise"), QStringLiteral("AppEntry"));
    // The build flavour.
    FlavorConfig::initialize();
    AppLifecycle::instance().trackWindow(&host->view());

    ServiceLocator &registry = locator();
    const QString translationsDir = host->project().assetsPath + QStringLiteral("/translations");
    StartupEnvironment env;
    env.registerServices = std::move(registerServices);
    // This function and the next may be empty, as they are by default; they are passed on without
    // being called here.
    env.initBackend = std::move(initBackend);
    env.readAhead = std::move(readAhead);
    // The locale store is made when this function runs, not when it is set up, so work the
    // start-up does before calling it comes before the store exists.
    env.startLocalization = [&registry, translationsDir, localeStore = std::move(localeStore)]() -> QCoro::Task<void> {
        auto translations = std::make_shared<Translations>(translationsDir, localeStore());
        // Started before it is registered, so code that resolves Translations does not meet one
        // that has yet to start.
        translations->start();
        registry.registerInstance<Translations>(translations);
        co_return;
    };
    // An exception thrown inside an awaited task comes out at its co_await, so this block also
    // covers failures within startUp and resolveInitialRoute.
    try {
        // The start-up, then the first route.
        StartupOutcome outcome = co_await startUp(registry, std::move(env));
        const QString initialRoute = co_await resolveInitialRoute(registry, outcome);
        auto router = registry.resolve<AppRouter>();
        // The router holds the screen factory made below; a shared pointer captured there would
        // make the router own itself, and it would never be freed.
        std::weak_ptr<AppRouter> weakRouter = router;
        // The frame's own home page stands in until a browse page is bound.
        if (!router->hasScreen(routes::home)) router->bindScreen(routes::home, {kHomePage, [weakRouter] {
                                              return std::make_shared<ScreenController>(locator().resolve<AppLogger>(),
                                                                                        weakRouter.lock());
                                          }});
        // The root, handed to the view.
        host->qmlEngine().addImageProvider(QString::fromLatin1(ArtworkImageProvider::kId),
                                           new ArtworkImageProvider(registry.resolve<ArtworkCache>().get()));
        // Every qsTr("<key>") of the screens is answered from the current translation file.
        if (registry.isRegistered<Translations>())
            new LocaleRebuildScope(*registry.resolve<Translations>(), host->qmlEngine(), &host->view());
        // Takes the first route at construction, so the route must be settled by now.
        auto *root = new AppRoot(registry, initialRoute, &host->view());
        host->view().setInitialProperties({{QStringLiteral("appRoot"), QVariant::fromValue(root)}});
        // Comes last because initial properties reach only a root object created after they are
        // set. A failure in an earlier step of the block skips it.
        host->setRoot(kRootQml);
    } catch (...) {
        logCritical(QStringLiteral("Start-up failed: ") + errorText(std::current_exception()), QStringLiteral("AppEntry"));
    }
}

}  // namespace brevlin
