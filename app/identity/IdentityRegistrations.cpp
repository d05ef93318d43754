#include "app/identity/IdentityRegistrations.h"

#include "app/core/seams/StartupSeams.h"
#include "app/frame/dialogs/DialogPresenter.h"
#include "app/frame/router/AppRouter.h"
#include "app/frame/router/RouteNames.h"
#include "app/frame/startup/FrameRegistrations.h"
#include "app/identity/auth/AuthUseCases.h"
#include "app/identity/screens/AuthPageController.h"

namespace brevlin {

namespace {
const QUrl kLoginScreen(QStringLiteral("qrc:/qt/qml/Brevlin/Identity/qml/LoginScreen.qml"));
const QUrl kSignUpScreen(QStringLiteral("qrc:/qt/qml/Brevlin/Identity/qml/SignUpScreen.qml"));

class AuthStatusOverUseCase final : public AuthStatusCheck {
public:
    explicit AuthStatusOverUseCase(std::shared_ptr<CheckAuthStatus> useCase) : m_useCase(std::move(useCase)) {}
    QCoro::Task<Result<bool>> call(bool quick) override { return m_useCase->call(CheckAuthStatusParams{quick}); }

private:
    std::shared_ptr<CheckAuthStatus> m_useCase;
};

template <typename U>
void registerAuthUseCase(ServiceLocator &r) {
    r.registerLazy<U>([&r] { return std::make_shared<U>(r.resolve<AuthService>(), r.resolve<AppLogger>()); });
}

AuthPageDeps pageDeps(ServiceLocator &r, std::weak_ptr<AppRouter> router) {
    return AuthPageDeps{r.resolve<AppLogger>(), router.lock(), r.resolve<AuthController>(),
                        r.isRegistered<DialogPresenter>() ? r.resolve<DialogPresenter>() : nullptr, {}};
}

QCoro::Task<void> runToEnd(std::shared_ptr<AuthController> controller) { co_await controller->signOut(); }
}  // namespace

void registerIdentityServices(ServiceLocator &r, IdentityOptions options) {
    r.registerLazy<SessionConfirmationStore>(
        [&r] { return std::make_shared<SessionConfirmationStore>(frameProtectedStorage(r)); });
    r.registerLazy<CachedUserStore>([&r] { return std::make_shared<CachedUserStore>(frameProtectedStorage(r)); });
    r.registerLazy<AuthRepository>([&r, auth = options.auth] {
        return std::make_shared<AuthRepository>(r.resolve<BackendClient>(), r.resolve<AppLogger>(),
                                                r.resolve<SessionConfirmationStore>(), systemClock(), auth);
    });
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
    r.registerLazy<AuthStatusCheck>([&r] { return std::make_shared<AuthStatusOverUseCase>(r.resolve<CheckAuthStatus>()); });
    r.registerFactory<AuthController>([&r] {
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
    std::weak_ptr<AppRouter> weak = router.weak_from_this();
    router.bindScreen(routes::login, {kLoginScreen, [&r, weak] {
                                          return std::make_shared<LoginController>(pageDeps(r, weak),
                                                                                   r.resolve<StartGuestSession>());
                                      }});
    router.bindScreen(routes::signup,
                      {kSignUpScreen, [&r, weak] { return std::make_shared<SignUpController>(pageDeps(r, weak)); }});
}

void signOutFromSettings(ServiceLocator &r) { runToEnd(r.resolve<AuthController>()); }

}  // namespace brevlin
