/*
 * Wires the device classes into the service locator and binds the device-limit screen to the
 * router. The chain runs from data source through repository and use cases to the access
 * controller, which the playback gate and the page both resolve. The factories look up their
 * dependencies when they run, so optional services are tested at that moment and not at
 * registration.
 */
#include "app/identity/devices/DeviceRegistrations.h"

#include "app/core/FeatureFlags.h"
#include "app/core/FlavorConfig.h"
#include "app/core/Localization.h"
#include "app/core/seams/StartupSeams.h"
#include "app/frame/config/AppConfigController.h"
#include "app/frame/router/AppRouter.h"
#include "app/frame/router/RouteNames.h"
#include "app/identity/devices/DeviceLimitPage.h"
#include "app/identity/devices/PlaybackAccessOverDevices.h"
#include "platform/backend/BackendSetup.h"

namespace brevlin {

namespace {

using namespace devices;

std::shared_ptr<BackendClient> deviceClientOrNone() {
    try {
        return backendClient();
    } catch (const BackendNotInitialized &) {
        return nullptr;
    }
}

DeviceLimitPage::Localizer localizerOf(ServiceLocator &r) {
    // The locator is held by reference and must outlive the page. Translations are looked up per
    // call; until they are registered, the key itself is returned.
    return [&r](const QString &key, const QVariantMap &args) {
        if (!r.isRegistered<Translations>()) return key;
        std::unordered_map<QString, QString> filled;
        for (auto it = args.begin(); it != args.end(); ++it) filled.emplace(it.key(), it.value().toString());
        return r.resolve<Translations>()->text(key, filled);
    };
}

QUrl deviceScreen(const char *name) {
    return QUrl(QStringLiteral("qrc:/qt/qml/Brevlin/Identity/qml/%1.qml").arg(QLatin1String(name)));
}

}  // namespace

void registerDeviceServices(ServiceLocator &r) {
    // Receives the function and not a client, so creating the data source does not require an
    // initialized backend.
    r.registerLazy<DeviceSessionDataSource>(
        [&r] { return std::make_shared<DeviceSessionDataSource>(deviceClientOrNone, r.resolve<DeviceIdProvider>()); });
    r.registerLazy<DeviceSessionRepository>(
        [&r] { return std::make_shared<DeviceSessionRepository>(r.resolve<DeviceSessionDataSource>(), r.resolve<AppLogger>()); });
    r.registerLazy<CheckDeviceAccess>(
        [&r] { return std::make_shared<CheckDeviceAccess>(r.resolve<DeviceSessionRepository>(), r.resolve<AppLogger>()); });
    r.registerLazy<EndDeviceSession>(
        [&r] { return std::make_shared<EndDeviceSession>(r.resolve<DeviceSessionRepository>(), r.resolve<AppLogger>()); });
    r.registerLazy<ReportPlaybackHeartbeat>(
        [&r] { return std::make_shared<ReportPlaybackHeartbeat>(r.resolve<DeviceSessionRepository>(), r.resolve<AppLogger>()); });
    r.registerLazy<DeviceAccessController>([&r] {
        DeviceAccessController::Deps d;
        d.checkUseCase = r.resolve<CheckDeviceAccess>();
        d.endUseCase = r.resolve<EndDeviceSession>();
        // Read once, when the controller is made: without a backend at that moment it gets no auth
        // events, and its checks begin when something calls start(), as the page does.
        auto client = deviceClientOrNone();
        d.authEvents = client ? &client->authChanges() : nullptr;
        // Without this service a failed check just schedules its retry and cannot detect a
        // sign-out.
        if (r.isRegistered<AuthStatusCheck>()) {
            auto status = r.resolve<AuthStatusCheck>();
            d.authStatusCheck = [status] { return status->call(false); };
        }
        return std::make_shared<DeviceAccessController>(std::move(d));
    });
    r.registerLazy<PlaybackAccessGate>([&r] {
        return std::make_shared<PlaybackAccessOverDevices>(r.resolve<ReportPlaybackHeartbeat>(), r.resolve<DeviceAccessController>(),
                                                           [] { return featureFlags().deviceLimitEnabled; });
    });
}

void bindDeviceScreens(AppRouter &router, ServiceLocator &r) {
    // The router keeps the screen factory, so a strong pointer captured in it would make the
    // router own itself.
    std::weak_ptr<AppRouter> weak = router.weak_from_this();
    // One value picks both the QML file and the page's tvVariant, so the two agree.
    const bool tv = FlavorConfig::isTvFlavorOrFalse();
    router.bindScreen(routes::deviceLimit, {deviceScreen(tv ? "DeviceLimitScreenTv" : "DeviceLimitScreen"), [&r, weak, tv] {
        DeviceLimitPage::Deps d;
        d.logger = r.resolve<AppLogger>();
        d.router = weak.lock();
        d.access = r.resolve<DeviceAccessController>();
        // With no toast host the pointer stays null, and onState() skips the toast.
        if (r.isRegistered<ToastHost>()) d.toasts = r.resolve<ToastHost>();
        d.localize = localizerOf(r);
        d.supportEnabled = [] { return featureFlags().supportEnabled; };
        d.tvVariant = tv;
        auto page = std::make_shared<DeviceLimitPage>(std::move(d));
        // A configuration change is passed on as flagsChanged, which makes QML read supportEnabled
        // again. With the page as receiver, Qt removes the connection when the page is destroyed.
        if (r.isRegistered<AppConfigController>())
            QObject::connect(r.resolve<AppConfigController>().get(), &AppConfigController::stateChanged, page.get(),
                             &DeviceLimitPage::flagsChanged);
        return page;
    }});
}

}  // namespace brevlin
