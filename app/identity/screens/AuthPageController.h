#pragma once
// The page controllers of "login" and "signup". Each owns its route's AuthController, turns
// button presses into its calls, keeps the field errors of its form (localisation keys, set on
// submit; a form with an error sends nothing) and follows the AuthController's states through
// one shared listener:
//   signedIn  (guest data: the migration flow first) then the stack becomes "account-management";
//             this happens once per screen;
//   error     a modal dialog with the state's title and message and "button_ok".
// A second submit while an operation runs is ignored. UI thread only.

#include "app/frame/dialogs/DialogPresenter.h"
#include "app/frame/router/ScreenController.h"
#include "app/identity/screens/AuthController.h"

#include <functional>

namespace brevlin {

// Runs the guest-data dialogs after a sign-in with guest data; none: nothing to ask.
using GuestMigrationHook = std::function<QCoro::Task<void>(std::function<bool()> screenAlive)>;

struct AuthPageDeps {
    std::shared_ptr<const AppLogger> logger;
    std::shared_ptr<AppRouter> router;
    std::shared_ptr<AuthController> auth;
    std::shared_ptr<DialogPresenter> dialogs;
    GuestMigrationHook migration;
    // False when the build has no backend: the cloud sign-ins cannot work, only the guest entry.
    bool cloudAvailable = true;
};

class AuthPageController : public ScreenController {
    Q_OBJECT
    Q_PROPERTY(brevlin::AuthController *auth READ auth CONSTANT)
    Q_PROPERTY(bool googleEnabled READ googleEnabled CONSTANT)
    Q_PROPERTY(bool cloudAvailable READ cloudAvailable CONSTANT)
    Q_PROPERTY(QString emailError READ emailError NOTIFY fieldErrorsChanged)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY fieldErrorsChanged)
public:
    explicit AuthPageController(AuthPageDeps deps);
    ~AuthPageController() override;

    AuthController *auth() const { return m_deps.auth.get(); }
    // The flag "google_sign_in_enabled", and only with a backend.
    bool googleEnabled() const;
    bool cloudAvailable() const { return m_deps.cloudAvailable; }
    QString emailError() const { return m_emailError; }
    QString passwordError() const { return m_passwordError; }

    void onStart() override;
    void onDispose() override;

    Q_INVOKABLE void google();
    Q_INVOKABLE void cancelGoogle() { m_deps.auth->cancelGoogleSignIn(); }

signals:
    void fieldErrorsChanged();

protected:
    void setFieldErrors(std::optional<QString> email, std::optional<QString> password);
    const AuthPageDeps &deps() const { return m_deps; }

private:
    QCoro::Task<void> onAuthState();

    AuthPageDeps m_deps;
    QString m_emailError;
    QString m_passwordError;
    bool m_leaving = false;
    bool m_listening = false;
};

class LoginController : public AuthPageController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the route table")
    Q_PROPERTY(bool signupEnabled READ signupEnabled CONSTANT)
public:
    LoginController(AuthPageDeps deps, std::shared_ptr<StartGuestSession> startGuest);

    // The flag "signup_enabled", and only with a backend.
    bool signupEnabled() const;

    Q_INVOKABLE void submit(const QString &email, const QString &password);
    Q_INVOKABLE void continueAsGuest() { doContinueAsGuest(); }
    Q_INVOKABLE void openForgotPassword();
    Q_INVOKABLE void openSignUp();

    QCoro::Task<void> doContinueAsGuest();

private:
    std::shared_ptr<StartGuestSession> m_startGuest;
};

class SignUpController : public AuthPageController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the route table")
    Q_PROPERTY(QString confirmError READ confirmError NOTIFY fieldErrorsChanged)
public:
    explicit SignUpController(AuthPageDeps deps) : AuthPageController(std::move(deps)) {}

    QString confirmError() const { return m_confirmError; }

    Q_INVOKABLE void submit(const QString &email, const QString &password, const QString &confirmation);
    Q_INVOKABLE void backToLogin();

private:
    QString m_confirmError;
};

}  // namespace brevlin
