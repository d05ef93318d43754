/*
 * Wires the TV approval feature together. The data source and repository are registered lazily and
 * the controller through a factory, so each page built by the route gets its own controller. The
 * lambdas keep a reference to the locator, which must therefore outlive both the registrations and
 * the bound route.
 */
#include "app/identity/tvapproval/TvApprovalRegistrations.h"

#include "app/core/FeatureFlags.h"
#include "app/core/Localization.h"
#include "app/frame/config/AppConfigController.h"
#include "app/frame/router/AppRouter.h"
#include "app/frame/router/RouteNames.h"
#include "app/identity/tvapproval/ApproveTvLoginPage.h"
#include "platform/backend/BackendSetup.h"

namespace brevlin {

namespace {

// Turns the exception for a backend that isn't set up into a null client, which the data source
// reports as an ordinary failure.
std::shared_ptr<BackendClient> clientOrNone() {
    try {
        return backendClient();
    } catch (const BackendNotInitialized &) {
        return nullptr;
    }
}

}  // namespace

void registerTvApprovalServices(ServiceLocator &r) {
    // The function itself is passed, not its result, so the client is looked up at each call and a
    // backend set up later is still found.
    r.registerLazy<TvLoginDataSource>([&r] { return std::make_shared<TvLoginDataSource>(clientOrNone, r.resolve<AppLogger>()); });
    r.registerLazy<TvLoginRepository>(
        [&r] { return std::make_shared<TvLoginRepository>(r.resolve<TvLoginDataSource>(), r.resolve<AppLogger>()); });
    r.registerFactory<ApproveTvLoginController>([&r] {
        // Translations are looked up at each use; until they are registered the key itself is the
        // text.
        ApproveTvLoginController::Translate translate = [&r](const QString &key) {
            return r.isRegistered<Translations>() ? r.resolve<Translations>()->text(key) : key;
        };
        return std::make_shared<ApproveTvLoginController>(
            r.resolve<TvLoginRepository>(), r.resolve<AppLogger>(),
            r.isRegistered<AnalyticsService>() ? r.resolve<AnalyticsService>() : nullptr, std::move(translate));
    });
}

void bindTvApprovalScreen(AppRouter &router, ServiceLocator &r) {
    // The router keeps the screen's builder, so a strong pointer captured in it would make the
    // router own itself.
    std::weak_ptr<AppRouter> weak = router.weak_from_this();
    router.bindScreen(routes::approveTvLogin,
                      {QUrl(QStringLiteral("qrc:/qt/qml/Brevlin/Identity/qml/ApproveTvLoginScreen.qml")), [&r, weak] {
                           ApproveTvLoginPage::Deps d;
                           d.logger = r.resolve<AppLogger>();
                           d.router = weak.lock();
                           d.controller = r.resolve<ApproveTvLoginController>();
                           d.qrScanEnabled = [] { return featureFlags().qrScanEnabled; };
                           // Asked for each new page. Without a camera makeScanner stays empty,
                           // and scanOffered() is then false whatever the flag says.
                           if (hasCamera()) d.makeScanner = [] { return std::make_unique<QrScanner>(); };
                           auto page = std::make_shared<ApproveTvLoginPage>(std::move(d));
                           // Any configuration change makes QML read scanOffered again. The
                           // connection ends when the page is destroyed.
                           if (r.isRegistered<AppConfigController>())
                               QObject::connect(r.resolve<AppConfigController>().get(), &AppConfigController::stateChanged, page.get(),
                                                &ApproveTvLoginPage::flagsChanged);
                           return page;
                       }});
}

}  // namespace brevlin
