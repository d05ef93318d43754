/*
 * Fills the service registry with the account services and binds the two account routes to their
 * pages. The rows are lambdas that resolve what they need from the registry when they run, so a
 * row may name a service that is registered further down or by another module. AppRouter is the
 * exception: it is resolved during the call and has to be registered before it. The lambdas keep a
 * reference to the registry, which therefore has to outlive the services and the page bindings.
 * Small adapters at the top reduce the account use cases to the narrow interfaces that the
 * start-up and the settings ask for.
 */
#include "app/library/accounts/AccountRegistrations.h"

#include "app/boxstore/storage/AccountCacheStore.h"
#include "app/boxstore/storage/GuestDataService.h"
#include "app/core/CrashReporter.h"
#include "app/core/FlavorConfig.h"
#include "app/core/Localization.h"
#include "app/core/net/Http.h"
#include "app/core/seams/StartupSeams.h"
#include "app/frame/analytics/AnalyticsService.h"
#include "app/frame/config/AppConfigController.h"
#include "app/frame/router/AppRouter.h"
#include "app/frame/router/RouteNames.h"
#include "app/frame/shell/DateSkeleton.h"
#include "app/library/accounts/CloudAccountsSource.h"
#include "app/library/accounts/LocalAccountsSource.h"
#include "app/library/accounts/PanelNoticeStore.h"
#include "app/library/catalog/CatalogUseCases.h"
#include "app/library/epg/DownloadService.h"
#include "app/library/epg/EpgService.h"
#include "app/library/epg/PlaylistSource.h"
#include "app/sources/stalker/StalkerPortalClient.h"
#include "app/sources/xtream/EndpointProber.h"
#include "app/sources/xtream/XtreamClient.h"
#include "platform/backend/BackendSetup.h"

namespace brevlin {

namespace {

// The start-up's view of the account list: last use and kind of each account.
class AccountListingOverRepository final : public AccountListing {
public:
    explicit AccountListingOverRepository(std::shared_ptr<LoadAccounts> load) : m_load(std::move(load)) {}
    // Loads the full accounts and copies just two values of each into the summary, in the order
    // the load returned them. Two accounts of the same kind give two entries, and no accounts give
    // a successful empty list.
    QCoro::Task<Result<std::vector<AccountSummary>>> call() override {
        auto listed = co_await m_load->call();
        // A failed load is handed on as a failure, so the caller can tell it from a user who has
        // no accounts.
        if (!listed) co_return Result<std::vector<AccountSummary>>::failure(listed.failure());
        std::vector<AccountSummary> out;
        for (const auto &a : listed.value()) out.push_back({a.lastUsedAt, a.credentials.sourceType});
        co_return Result<std::vector<AccountSummary>>::success(std::move(out));
    }

private:
    std::shared_ptr<LoadAccounts> m_load;
};

// The settings' cache clearing: the active account's catalogue, when there is one.
class ActiveAccountCacheOverCatalogue final : public ActiveAccountCacheClearing {
public:
    ActiveAccountCacheOverCatalogue(std::shared_ptr<LoadActiveAccount> active, std::shared_ptr<ClearAccountCache> clear)
        : m_active(std::move(active)), m_clear(std::move(clear)) {}
    // Finds the active account first and then clears the cache by its credentials. The task
    // carries no result, so a failed lookup, a missing account and a finished clearing all look
    // the same to the caller.
    QCoro::Task<void> call() override {
        auto active = co_await m_active->call();
        // The result is tested before its value is read; the second test covers a lookup that
        // worked but found no active account.
        if (!active || !active.value().account) co_return;
        auto cleared = m_clear->call(active.value().account->credentials);
        (void)co_await cleared;
    }

private:
    std::shared_ptr<LoadActiveAccount> m_active;
    std::shared_ptr<ClearAccountCache> m_clear;
};

const QUrl kAccountManagementPage(QStringLiteral("qrc:/qt/qml/Brevlin/Accounts/qml/AccountManagementPage.qml"));
const QUrl kAccountManagementPageNarrow(QStringLiteral("qrc:/qt/qml/Brevlin/Accounts/qml/AccountManagementPageCompact.qml"));
const QUrl kAddAccountPage(QStringLiteral("qrc:/qt/qml/Brevlin/Accounts/qml/AddAccountPage.qml"));

// The repository's source of the user id. A backend that is not set up yet counts as nobody signed
// in, so the exception does not reach the repository.
std::optional<QString> signedInUserId() {
    try {
        return currentUserId();
    } catch (const BackendNotInitialized &) {
        return std::nullopt;
    }
}

// Translations is optional in the registry: without it the label function is given a null pointer.
// The lookup is repeated on each call, so the text is not fixed when the source checks are built.
QString uncategorizedText(ServiceLocator &r) {
    return uncategorizedLabel(r.isRegistered<Translations>() ? r.resolve<Translations>().get() : nullptr);
}

}  // namespace

void registerAccountServices(ServiceLocator &r, AccountOptions options) {
    r.registerLazy<HttpClient>([] { return std::make_shared<HttpClient>(); });
    r.registerLazy<PlaylistSource>(
        [&r] { return std::make_shared<PlaylistSource>(std::make_shared<DownloadService>(r.resolve<HttpClient>())); });
    r.registerLazy<StalkerPortalClient>([&r] { return std::make_shared<StalkerPortalClient>(r.resolve<HttpClient>()); });
    r.registerLazy<XtreamClientRegistry>([] { return std::make_shared<XtreamClientRegistry>(); });
    r.registerLazy<AccountSourceChecks>([&r] {
        // The members are filled by position and must keep the order of the Clients struct:
        // prober, portals, xtream, playlists, label. The prober is made here because it has no
        // registry row of its own. The label goes in as a function so that its text is looked up
        // at the time of a check.
        SourceClientChecks::Clients clients{std::make_shared<EndpointProber>(), r.resolve<StalkerPortalClient>(),
                                            r.resolve<XtreamClientRegistry>(), r.resolve<PlaylistSource>(),
                                            [&r] { return uncategorizedText(r); }};
        return std::make_shared<SourceClientChecks>(clients, r.resolve<AppLogger>());
    });
    r.registerLazy<AccountsRepository>([&r] {
        auto logger = r.resolve<AppLogger>();
        // Joins the local, cloud and guest sources. The backend client and the user id are passed
        // as functions rather than values, so a repository built before the backend is ready or
        // before sign-in does not hold on to that early state.
        return std::make_shared<AccountsRepository>(
            std::make_shared<LocalAccountsSource>(r.resolve<AccountCacheStore>(), logger),
            std::make_shared<CloudAccountsSource>([]() -> std::shared_ptr<BackendClient> {
                try {
                    return backendClient();
                } catch (const BackendNotInitialized &) {
                    // A backend that is not set up is reported to the cloud source as a null
                    // client instead of an exception.
                    return nullptr;
                }
            }, logger),
            std::make_shared<GuestAccountsOverService>(r.resolve<GuestDataService>()), logger, signedInUserId);
    });
    r.registerLazy<LoadAccounts>([&r] { return std::make_shared<LoadAccounts>(r.resolve<AccountsRepository>(), r.resolve<AppLogger>()); });
    r.registerLazy<LoadActiveAccount>(
        [&r] { return std::make_shared<LoadActiveAccount>(r.resolve<AccountsRepository>(), r.resolve<AppLogger>()); });
    r.registerLazy<AddAccount>([&r] { return std::make_shared<AddAccount>(r.resolve<AccountsRepository>(), r.resolve<AppLogger>()); });
    r.registerLazy<EditAccount>([&r] { return std::make_shared<EditAccount>(r.resolve<AccountsRepository>(), r.resolve<AppLogger>()); });
    r.registerLazy<MarkAccountUsed>(
        [&r] { return std::make_shared<MarkAccountUsed>(r.resolve<AccountsRepository>(), r.resolve<AppLogger>()); });
    r.registerLazy<RemoveAccount>([&r] { return std::make_shared<RemoveAccount>(r.resolve<AccountsRepository>(), r.resolve<AppLogger>()); });
    r.registerLazy<GetServerInfo>([&r] { return std::make_shared<GetServerInfo>(r.resolve<AccountSourceChecks>(), r.resolve<AppLogger>()); });
    r.registerLazy<ResolveSourceEndpoint>(
        [&r] { return std::make_shared<ResolveSourceEndpoint>(r.resolve<AccountSourceChecks>(), r.resolve<AppLogger>()); });
    // A factory row, unlike its neighbours: the management page and the add-account page each need
    // form state of their own, while the use cases put into it come from the shared rows above.
    r.registerFactory<AccountFormController>([&r] {
        AccountFormServices s;
        s.loadAccounts = r.resolve<LoadAccounts>();
        s.addAccount = r.resolve<AddAccount>();
        s.removeAccount = r.resolve<RemoveAccount>();
        s.markAccountUsed = r.resolve<MarkAccountUsed>();
        s.editAccount = r.resolve<EditAccount>();
        // ClearAccountCache belongs to the catalogue and is looked up when a cache is cleared, not
        // when the form is made. The credentials are taken by value so that they live in the
        // coroutine while it is suspended. The outcome is dropped.
        s.clearAccountCache = [&r](AccountCredentials c) -> QCoro::Task<void> {
            auto cleared = r.resolve<ClearAccountCache>()->call(c);
            (void)co_await cleared;
        };
        s.getServerInfo = r.resolve<GetServerInfo>();
        s.resolveSourceEndpoint = r.resolve<ResolveSourceEndpoint>();
        s.logger = r.resolve<AppLogger>();
        // Analytics is optional and checked at each event; without the service the event is
        // dropped.
        s.analytics = [&r](QString name, Json params) {
            if (r.isRegistered<AnalyticsService>()) r.resolve<AnalyticsService>()->logEvent(name, params);
        };
        s.recordSourceKind = [](QString kind) { crashReporter()->setCustomKey(QStringLiteral("active_source_type"), kind); };
        return std::make_shared<AccountFormController>(s);
    });
    r.registerLazy<AccountListing>([&r] { return std::make_shared<AccountListingOverRepository>(r.resolve<LoadAccounts>()); });
    r.registerLazy<ActiveAccountCacheClearing>([&r] {
        return std::make_shared<ActiveAccountCacheOverCatalogue>(r.resolve<LoadActiveAccount>(), r.resolve<ClearAccountCache>());
    });
    r.registerLazy<PanelNoticeStore>([&r] { return std::make_shared<PanelNoticeStore>(r.resolve<ProtectedStorage>(), systemClock()); });
    r.registerLazy<PanelInfoController>([&r] {
        return std::make_shared<PanelInfoController>(r.resolve<GetServerInfo>(), r.resolve<AppLogger>(), systemClock(),
                                                     r.resolve<PanelNoticeStore>());
    });

    auto router = r.resolve<AppRouter>();
    // The router is given lambdas that refer back to it. A strong pointer inside them could keep
    // the router alive through its own bindings.
    std::weak_ptr<AppRouter> weakRouter = router;
    // Each page gets a form controller of its own from the registry's factory; the narrow layouts
    // add accounts on a page of their own that closes once saved.
    auto managementFor = [&r, weakRouter, options](bool closeWhenSaved) {
        auto form = r.resolve<AccountFormController>();
        // The settings' sign-out: the user's local data goes with the session, and "login" is shown at once.
        AccountManagementController::Services services{r.resolve<ToastHost>(), r.resolve<DialogPresenter>(), [signOut = options.signOut, weakRouter] {
            // The session ends before the routes are replaced, so the login page is not opened
            // while the sign-out has yet to be started. Without a sign-out function the user still
            // lands on the login page.
            if (signOut) signOut();
            if (auto router = weakRouter.lock()) router->replaceAll(routes::login);
        }};
        services.panelInfo = r.resolve<PanelInfoController>();
        // A guest state that yields no value counts as not being a guest, so the page then offers
        // signing out.
        services.isGuest = [&r] { return r.resolve<GuestDataService>()->isGuestModeActive().value_or(false); };
        services.formatDate = [&r](const DateTime &when) {
            // The locale is read at each formatting, so dates asked for after a language switch
            // come out in the new language. Without Translations the default QLocale decides.
            const QString locale = r.isRegistered<Translations>() ? r.resolve<Translations>()->locale() : QLocale().name();
            return formatDateSkeleton(when, QStringLiteral("yMMMd"), locale);
        };
        // Runs on the filled struct before the controller receives it; changes made after the
        // controller is built would not reach the page.
        if (options.supportBadge) options.supportBadge(services);
        if (r.isRegistered<AppConfigController>()) {
            std::weak_ptr<AppConfigController> config = r.resolve<AppConfigController>();
            services.watchFlags = [config](QObject *context, std::function<void()> changed) {
                // The page's controller is the connection's context, so Qt drops the connection
                // when the page goes. If the configuration is already gone, nothing is connected
                // and the page simply hears of no changes.
                if (const auto held = config.lock())
                    QObject::connect(held.get(), &AppConfigController::stateChanged, context, [changed] { changed(); });
            };
        }
        if (r.isRegistered<Translations>()) {
            std::weak_ptr<Translations> texts = r.resolve<Translations>();
            services.watchLocale = [texts](QObject *context, std::function<void()> changed) {
                if (const auto held = texts.lock()) QObject::connect(held.get(), &Translations::localeChanged, context, std::move(changed));
            };
        }
        services.closeWhenSaved = closeWhenSaved;
        return std::make_shared<AccountManagementController>(std::move(form), services, r.resolve<AppLogger>(),
                                                             weakRouter.lock());
    };
    // The layout is chosen once, at registration, not at each visit. TV builds get the compact
    // page, and both layouts share a controller that stays open after a save.
    router->bindScreen(routes::accountManagement,
                       {FlavorConfig::isTvFlavorOrFalse() ? kAccountManagementPageNarrow : kAccountManagementPage,
                        [managementFor] { return managementFor(false); }});
    // The same controller with the flag set, so this page leaves once its save went through.
    router->bindScreen(routes::addAccount, {kAddAccountPage, [managementFor] { return managementFor(true); }});
}

}  // namespace brevlin
