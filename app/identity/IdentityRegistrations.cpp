/*
 * Fills the locator with factories that look up their own dependencies when they run, and gives
 * the router a QML page and a controller factory for each identity route. The order of the
 * registrations is therefore free, but whatever a factory resolves, such as GuestDataService or
 * DialogPresenter from other modules, must be registered before that factory first runs. The
 * closures hold the locator by reference, so it must outlive them. A route's factory runs pageDeps
 * or resolves use cases afresh, and ties the new controller to the router through a weak pointer.
 */
#include "app/identity/IdentityRegistrations.h"

#include "app/core/seams/StartupSeams.h"
#include "app/frame/dialogs/DialogPresenter.h"
#include "app/frame/router/AppRouter.h"
#include "app/frame/router/RouteNames.h"
#include "app/frame/startup/FrameRegistrations.h"
#include "app/core/FlavorConfig.h"
#include "app/frame/dialogs/ToastHost.h"
#include "app/identity/auth/AuthUseCases.h"
#include "app/identity/auth/GuestMigration.h"
#include "app/identity/screens/AuthPageController.h"
#include "app/identity/screens/CodeFlowPages.h"
#include "app/identity/screens/GuestMigrationFlow.h"
#include "platform/backend/BackendSetup.h"

namespace brevlin {

namespace {
// The name comes without folder or extension: "LoginScreen" gives LoginScreen.qml in the Identity
// module's resources. Building a QUrl does not look for the file, so a misspelt name passes here.
QUrl screen(const char *name) {
    return QUrl(QStringLiteral("qrc:/qt/qml/Brevlin/Identity/qml/%1.qml").arg(QLatin1String(name)));
}

// The desktop always takes the wide layouts; the TV flavour the compact ones.
bool wideLayout() { return !FlavorConfig::isTvFlavorOrFalse(); }

// The choice is made once, while bindIdentityScreens fills the route table, and not when a page
// opens, so the flavour must be settled before the screens are bound.
QUrl layout(const char *wide, const char *compact) { return screen(wideLayout() ? wide : compact); }

// Turns only BackendNotInitialized into null; another exception passes through. CloudCollections
// receives this function itself rather than a client, so that it can ask for one.
std::shared_ptr<BackendClient> backendOrNone() {
    try {
        return backendClient();
    } catch (const BackendNotInitialized &) {
        return nullptr;
    }
}

// For dependencies a page can do without: null when T has no registration, so the receiver must
// check. A registered T is resolved as usual, which may build it.
template <typename T>
std::shared_ptr<T> optional(ServiceLocator &r) {
    return r.isRegistered<T>() ? r.resolve<T>() : nullptr;
}

// Lets start-up depend on the AuthStatusCheck interface alone. The use case's own task is
// returned, so its result or failure reaches start-up unchanged.
class AuthStatusOverUseCase final : public AuthStatusCheck {
public:
    explicit AuthStatusOverUseCase(std::shared_ptr<CheckAuthStatus> useCase) : m_useCase(std::move(useCase)) {}
    QCoro::Task<Result<bool>> call(bool quick) override { return m_useCase->call(CheckAuthStatusParams{quick}); }

private:
    std::shared_ptr<CheckAuthStatus> m_useCase;
};

// U must be constructible from an AuthService and an AppLogger, in that order. A use case that
// needs more has to be registered by hand, as MigrateGuestData is.
template <typename U>
void registerAuthUseCase(ServiceLocator &r) {
    r.registerLazy<U>([&r] { return std::make_shared<U>(r.resolve<AuthService>(), r.resolve<AppLogger>()); });
}

// Runs when a page is made. The router is locked only here, and the page gets null if it is
// already gone.
AuthPageDeps pageDeps(ServiceLocator &r, std::weak_ptr<AppRouter> router) {
    auto flow = r.resolve<GuestMigrationFlow>();
    // The hook owns a share of the flow, so the flow lives as long as the page keeps the hook.
    GuestMigrationHook migration = [flow](std::function<bool()> alive) { return flow->run(std::move(alive)); };
    // The last field is true only with a registered and configured client; the pointer is tested
    // first because it may be null.
    auto backend = optional<BackendClient>(r);
    return AuthPageDeps{r.resolve<AppLogger>(), router.lock(), r.resolve<AuthController>(), optional<DialogPresenter>(r),
                        std::move(migration), backend && backend->isConfigured()};
}

// The controller is taken by value so that it lives in the coroutine frame until signOut has
// finished. A reference would dangle once the caller returned.
QCoro::Task<void> runToEnd(std::shared_ptr<AuthController> controller) { co_await controller->signOut(); }
}  // namespace

// Each closure copies the option it needs, since the options themselves are gone when this
// function returns.
void registerIdentityServices(ServiceLocator &r, IdentityOptions options) {
    r.registerLazy<SessionConfirmationStore>(
        [&r] { return std::make_shared<SessionConfirmationStore>(frameProtectedStorage(r)); });
    r.registerLazy<CachedUserStore>([&r] { return std::make_shared<CachedUserStore>(frameProtectedStorage(r)); });
    r.registerLazy<AuthRepository>([&r, auth = options.auth] {
        return std::make_shared<AuthRepository>(r.resolve<BackendClient>(), r.resolve<AppLogger>(),
                                                r.resolve<SessionConfirmationStore>(), systemClock(), auth);
    });
    // localData is called while AuthService is being built, so options.localUserData must hold a
    // function; calling an empty std::function throws.
    r.registerLazy<AuthService>([&r, localData = options.localUserData] {
        return std::make_shared<AuthService>(r.resolve<AuthRepository>(), r.resolve<CachedUserStore>(), localData(),
                                             r.resolve<AppLogger>());
    });
    registerAuthUseCase<CheckAuthStatus>(r);
    registerAuthUseCase<GetCurrentUser>(r);
    registerAuthUseCase<SignInWithEmail>(r);
    registerAuthUseCase<SignUpWithEmail>(r);
    registerAuthUseCase<SignInWithGoogle>(r);
    registerAuthUseCase<SignOut>(r);
    registerAuthUseCase<SignInWithApple>(r);
    registerAuthUseCase<SendPasswordResetCode>(r);
    registerAuthUseCase<ResetPasswordWithCode>(r);
    registerAuthUseCase<UpdatePasswordWithCode>(r);
    registerAuthUseCase<RequestAccountDeletionCode>(r);
    registerAuthUseCase<DeleteAccount>(r);
    r.registerLazy<CloudCollections>([] { return backendCloudCollections(backendOrNone); });
    r.registerLazy<GuestMigrationService>([&r] {
        return std::make_shared<GuestMigrationService>(r.resolve<GuestDataService>(), r.resolve<AccountsRepository>(),
                                                       r.resolve<CloudCollections>(), r.resolve<AppLogger>());
    });
    r.registerLazy<MigrateGuestData>(
        [&r] { return std::make_shared<MigrateGuestData>(r.resolve<GuestMigrationService>(), r.resolve<AppLogger>()); });
    // The dialogs are required, the toasts are not: without a ToastHost the flow gets null.
    r.registerLazy<GuestMigrationFlow>([&r, inProgress = options.migrationInProgress] {
        return std::make_shared<GuestMigrationFlow>(GuestMigrationFlow::Deps{
            r.resolve<DialogPresenter>(), optional<ToastHost>(r), r.resolve<MigrateGuestData>(), r.resolve<DiscardGuestData>(),
            inProgress});
    });
    r.registerLazy<AuthStatusCheck>([&r] { return std::make_shared<AuthStatusOverUseCase>(r.resolve<CheckAuthStatus>()); });
    r.registerFactory<AuthController>([&r] {
        // The values fill the fields by position, so their order must follow the declaration of
        // AuthControllerDeps.
        AuthControllerDeps d{r.resolve<SignInWithEmail>(),
                             r.resolve<SignUpWithEmail>(),
                             r.resolve<SignInWithGoogle>(),
                             r.resolve<SignOut>(),
                             r.resolve<HasGuestData>(),
                             r.resolve<EndGuestSession>(),
                             r.isRegistered<AnalyticsService>() ? r.resolve<AnalyticsService>() : nullptr};
        return std::make_shared<AuthController>(std::move(d));
    });
}

void bindIdentityScreens(AppRouter &router, ServiceLocator &r) {
    // The router must already be owned by a shared_ptr, otherwise this pointer is empty and the
    // pages get no router. A strong pointer in the closures would let the router's own routes keep
    // it alive.
    std::weak_ptr<AppRouter> weak = router.weak_from_this();
    router.bindScreen(routes::login, {layout("LoginScreen", "LoginScreenCompact"), [&r, weak] {
                                          return std::make_shared<LoginController>(pageDeps(r, weak),
                                                                                   r.resolve<StartGuestSession>());
                                      }});
    router.bindScreen(routes::signup, {layout("SignUpScreen", "SignUpScreenCompact"),
                                       [&r, weak] { return std::make_shared<SignUpController>(pageDeps(r, weak)); }});
    router.bindScreen(routes::forgotPassword, {layout("ForgotPasswordScreen", "ForgotPasswordScreenCompact"), [&r, weak] {
        auto flow = std::make_shared<ForgotPasswordController>(ForgotPasswordController::Deps{
            r.resolve<SendPasswordResetCode>(), r.resolve<ResetPasswordWithCode>(), optional<AnalyticsService>(r)});
        return std::make_shared<ForgotPasswordPage>(r.resolve<AppLogger>(), weak.lock(), optional<ToastHost>(r), flow);
    }});
    router.bindScreen(routes::changePassword, {screen("ChangePasswordScreen"), [&r, weak] {
        // The flow is shared with the page, and loadUser is called here because
        // makeChangePasswordController leaves the user unread.
        auto flow = makeChangePasswordController(r);
        flow->loadUser();
        return std::make_shared<ChangePasswordPage>(r.resolve<AppLogger>(), weak.lock(), optional<ToastHost>(r), flow);
    }});
    router.bindScreen(routes::deleteAccount, {screen("DeleteAccountScreen"), [&r, weak] {
        auto flow = std::make_shared<DeleteAccountController>(DeleteAccountController::Deps{
            r.resolve<GetCurrentUser>(), r.resolve<RequestAccountDeletionCode>(), r.resolve<DeleteAccount>(),
            r.resolve<SignOut>()});
        // Called before the page takes the flow, as with loadUser above.
        flow->loadEmail();
        return std::make_shared<DeleteAccountPage>(r.resolve<AppLogger>(), weak.lock(), optional<ToastHost>(r), flow);
    }});
}

std::shared_ptr<ChangePasswordController> makeChangePasswordController(ServiceLocator &r) {
    return std::make_shared<ChangePasswordController>(ChangePasswordController::Deps{
        r.resolve<GetCurrentUser>(), r.resolve<SendPasswordResetCode>(), r.resolve<UpdatePasswordWithCode>()});
}

// The task is dropped on purpose: a QCoro task starts at once and runs on without its handle, and
// its frame keeps the controller alive.
void signOutFromSettings(ServiceLocator &r) { runToEnd(r.resolve<AuthController>()); }

}  // namespace brevlin
