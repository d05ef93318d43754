/*
 * Connects the login and sign-up pages to the AuthController. A submit validates the fields and
 * starts an operation; its outcome comes back through stateChanged to onAuthState, which shows
 * errors as dialogs and, after a sign-in, offers the guest-data migration and replaces the routes.
 * Pages can go away during any wait, so the coroutines check that the page still exists and is
 * mounted before they go on.
 */
#include "app/identity/screens/AuthPageController.h"

#include "app/core/FeatureFlags.h"
#include "app/frame/router/AppRouter.h"
#include "app/frame/router/RouteNames.h"
#include "app/identity/screens/FormValidators.h"

#include <QPointer>

namespace brevlin {

namespace {
// One "button_ok" that closes the dialog.
ModalRequest okAlert(const QString &title, const QString &message) {
    return ModalRequest::alert(keyText(title), keyText(message), {{keyText(QStringLiteral("button_ok")), true, true}});
}
}  // namespace

AuthPageController::AuthPageController(AuthPageDeps deps)
    : ScreenController(deps.logger, deps.router), m_deps(std::move(deps)) {
    // The base holds the router without owning it; a strong copy here would keep the router and
    // its pages alive for ever.
    m_deps.router.reset();
}

// Covers a page destroyed without onDispose; closing twice is harmless because it only sets a
// flag.
AuthPageController::~AuthPageController() { m_deps.auth->close(); }

bool AuthPageController::googleEnabled() const { return cloudAvailable() && featureFlags().googleSignInEnabled; }

void AuthPageController::onStart() {
    ScreenController::onStart();
    if (m_listening) return;  // a second start must not show every dialog twice
    m_listening = true;
    // With this page as the context object, Qt drops the connection when the page is destroyed.
    connect(m_deps.auth.get(), &AuthController::stateChanged, this, [this] { onAuthState(); });
}

void AuthPageController::onDispose() {
    // A page that goes leaves no listener waiting for the browser.
    m_deps.auth->cancelGoogleSignIn();
    // A result of the cancelled attempt that arrives after this changes no state and therefore
    // opens no dialog.
    m_deps.auth->close();
    ScreenController::onDispose();
}

void AuthPageController::google() {
    // One operation at a time: the submit methods test the same flag, so a Google attempt also
    // holds off the email forms.
    if (m_deps.auth->isLoading()) return;
    m_deps.auth->signInWithGoogle();
}

void AuthPageController::setFieldErrors(std::optional<QString> email, std::optional<QString> password) {
    m_emailError = email.value_or(QString());
    m_passwordError = password.value_or(QString());
    emit fieldErrorsChanged();
}

QCoro::Task<void> AuthPageController::onAuthState() {
    QPointer self(this);
    // A copy, because the controller may replace its state while a dialog or the migration is
    // awaited.
    const AuthController::State state = m_deps.auth->state();
    if (state.status == AuthController::Status::SignedIn) {
        if (m_leaving) co_return;
        // Set before the first wait, so a further SignedIn notification during the migration
        // cannot start a second migration or navigation.
        m_leaving = true;
        if (state.hasGuestData && m_deps.migration) {
            // Lets the migration ask whether the page is still there. The QPointer is tested
            // first, since isMounted may not be called on a destroyed page.
            std::function<bool()> alive = [self] { return bool(self) && self->isMounted(); };
            auto migration = m_deps.migration;
            co_await migration(std::move(alive));
            if (!self || !self->isMounted()) co_return;
        }
        // The strong reference keeps the router alive while replaceAll runs, even if that removes
        // this page. The explicit this-> is needed because the new local variable hides the method
        // of the same name.
        std::shared_ptr<AppRouter> router = this->router().shared_from_this();
        co_await router->replaceAll(routes::accountManagement, true);
        co_return;
    }
    if (state.status == AuthController::Status::Error && m_deps.dialogs) {
        auto dialogs = m_deps.dialogs;
        (void)co_await dialogs->showModal(okAlert(state.titleKey, state.messageKey));
    }
}

LoginController::LoginController(AuthPageDeps deps, std::shared_ptr<StartGuestSession> startGuest)
    : AuthPageController(std::move(deps)), m_startGuest(std::move(startGuest)) {}

bool LoginController::signupEnabled() const { return cloudAvailable() && featureFlags().signupEnabled; }

void LoginController::submit(const QString &email, const QString &password) {
    if (auth()->isLoading()) return;
    const auto emailError = emailFieldValidator(email);
    const auto passwordError = passwordRequiredValidator(password);
    // Called even when both fields are valid, so that messages from an earlier attempt are
    // cleared.
    setFieldErrors(emailError, passwordError);
    if (emailError || passwordError) return;
    auth()->signInWithEmail(email.trimmed(), password);
}

QCoro::Task<void> LoginController::doContinueAsGuest() {
    QPointer self(this);
    auto startGuest = m_startGuest;
    const auto r = co_await startGuest->call();
    // The guest session may have started by now, but a page that is gone must not navigate.
    if (!self || !self->isMounted()) co_return;
    if (r.isSuccess()) {
        router().pushNamed(routes::accountManagement);
        co_return;
    }
    auto dialogs = deps().dialogs;
    if (dialogs)
        (void)co_await dialogs->showModal(okAlert(QStringLiteral("title_error"), QStringLiteral("guest_session_start_failed")));
}

void LoginController::openForgotPassword() { router().pushNamed(routes::forgotPassword); }

void LoginController::openSignUp() { router().pushNamed(routes::signup); }

void SignUpController::submit(const QString &email, const QString &password, const QString &confirmation) {
    if (auth()->isLoading()) return;
    const auto emailError = emailFieldValidator(email);
    const auto passwordError = passwordRuleValidator(password);
    const auto confirmError = confirmPasswordValidator(confirmation, password);
    // Stored before setFieldErrors, whose signal then finds all three messages up to date.
    m_confirmError = confirmError.value_or(QString());
    setFieldErrors(emailError, passwordError);
    // The confirmation is checked only here; signUpWithEmail never receives it.
    if (emailError || passwordError || confirmError) return;
    auth()->signUpWithEmail(email.trimmed(), password);
}

void SignUpController::backToLogin() { router().popIfPossible(); }

}  // namespace brevlin
