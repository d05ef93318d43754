/*
 * Runs the sign-in, sign-up and sign-out operations as coroutines and publishes their progress as
 * one replaceable state. Each operation emits Loading, awaits its use case, records the outcome
 * and then emits a final state; successful sign-ins and sign-ups with a session first pass through
 * completeSignIn. The controller may be destroyed during any wait, so each operation keeps its own
 * copy of the dependencies and checks a QPointer before it touches a member again.
 */
#include "app/identity/screens/AuthController.h"

#include <QPointer>

namespace brevlin {

namespace {
AuthController::State errorState(QString title, QString message) {
    AuthController::State s;
    s.status = AuthController::Status::Error;
    s.titleKey = std::move(title);
    s.messageKey = std::move(message);
    return s;
}

AuthController::State simpleState(AuthController::Status status) {
    AuthController::State s;
    s.status = status;
    return s;
}
}  // namespace

AuthController::AuthController(AuthControllerDeps deps, QObject *parent) : QObject(parent), m_deps(std::move(deps)) {}

// Replaces the whole state, so fields of an earlier one, such as an error text, cannot linger.
// Closing stops only the state: a late result is still recorded in the analytics while the object
// lives.
void AuthController::safeEmit(State state) {
    if (m_closed) return;
    m_state = std::move(state);
    emit stateChanged();
}

void AuthController::logEvent(const QString &name, Json parameters) {
    if (m_deps.analytics) m_deps.analytics->logEvent(name, std::move(parameters));  // not awaited
}

void AuthController::logResult(const QString &method, bool success, const std::optional<QString> &reason) {
    Json p = Json::object();
    p["method"] = method.toStdString();
    p["result"] = success ? "success" : "failure";
    if (reason) p["reason"] = reason->toStdString();
    logEvent(QStringLiteral("auth_result"), std::move(p));
}

QCoro::Task<void> AuthController::signInWithEmail(QString email, QString password) {
    QPointer self(this);
    // The copy holds shared pointers to the use cases, which keeps them alive across the wait even
    // if the controller goes.
    auto deps = m_deps;
    safeEmit(simpleState(Status::Loading));
    std::optional<EmailPasswordParams> params = EmailPasswordParams{std::move(email), std::move(password)};
    const auto r = co_await deps.signInWithEmail->call(std::move(params));
    // Must come before the first member access after the wait; logEvent and safeEmit both use
    // members.
    if (!self) co_return;
    if (r.isSuccess() && r.value().hasSession) {
        logEvent(QStringLiteral("login"), Json{{"method", "email"}});
        logResult(QStringLiteral("email"), true, std::nullopt);
        // The state stays Loading until completeSignIn has emitted SignedIn, so the page remains
        // busy during the guest-session work.
        co_await completeSignIn(r.value().user);
        co_return;
    }
    // A success without a session also lands here. It has no failure message, so m is empty, no
    // reason is recorded and the generic key is passed as the fallback.
    const std::optional<QString> m = r.isSuccess() ? std::nullopt : std::optional(r.failure().message);
    logResult(QStringLiteral("email"), false, m);
    const QString title = m == authKeys::emailNotConfirmed ? QStringLiteral("title_confirm_email")
                                                           : QStringLiteral("auth_error_sign_in_title");
    safeEmit(errorState(title, authErrorMessageKey(m, QStringLiteral("auth_error_sign_in_generic"))));
}

QCoro::Task<void> AuthController::signInWithGoogle() {
    QPointer self(this);
    auto deps = m_deps;
    // Set before the emit, because waitingForGoogle shares the stateChanged signal and listeners
    // read it while that signal is handled.
    m_waitingForGoogle = true;
    safeEmit(simpleState(Status::Loading));
    const auto r = co_await deps.signInWithGoogle->call();
    if (!self) co_return;
    // Cleared before any further emit, so that a later Loading state from an email sign-in is not
    // taken for a wait on the browser.
    m_waitingForGoogle = false;
    if (r.isSuccess() && r.value().hasSession) {
        logEvent(QStringLiteral("login"), Json{{"method", "google"}});
        logResult(QStringLiteral("google"), true, std::nullopt);
        co_await completeSignIn(r.value().user);
        co_return;
    }
    const std::optional<QString> m = r.isSuccess() ? std::nullopt : std::optional(r.failure().message);
    // A cancelled attempt is recorded too, as a failure with the cancel key as its reason, before
    // the state returns to Initial.
    logResult(QStringLiteral("google"), false, m);
    // The user's own choice needs no dialog.
    if (m == authKeys::cancelled) {
        safeEmit(simpleState(Status::Initial));
        co_return;
    }
    safeEmit(errorState(QStringLiteral("auth_error_sign_in_title"),
                        authErrorMessageKey(m, QStringLiteral("auth_error_google_generic"))));
}

void AuthController::cancelGoogleSignIn() {
    // This only asks the use case to stop. The state changes when the pending call in
    // signInWithGoogle completes, so the page stays in Loading until then.
    if (waitingForGoogle()) m_deps.signInWithGoogle->cancel();
}

QCoro::Task<void> AuthController::signUpWithEmail(QString email, QString password) {
    QPointer self(this);
    auto deps = m_deps;
    safeEmit(simpleState(Status::Loading));
    std::optional<EmailPasswordParams> params = EmailPasswordParams{std::move(email), std::move(password)};
    const auto r = co_await deps.signUpWithEmail->call(std::move(params));
    if (!self) co_return;
    if (r.isSuccess() && r.value().hasSession) {
        logEvent(QStringLiteral("sign_up"), Json{{"method", "email"}});
        logResult(QStringLiteral("email"), true, std::nullopt);
        co_await completeSignIn(r.value().user);
        co_return;
    }
    // The account exists but has no session yet, so completeSignIn is skipped and the guest
    // session is left alone. The result counts as a success with a reason, and no "sign_up" event
    // is recorded.
    if (r.isSuccess() && r.value().needsEmailConfirmation) {
        logResult(QStringLiteral("email"), true, QStringLiteral("email_confirmation_pending"));
        State s = simpleState(Status::EmailConfirmationPending);
        s.email = r.value().user.email;
        safeEmit(std::move(s));
        co_return;
    }
    const std::optional<QString> m = r.isSuccess() ? std::nullopt : std::optional(r.failure().message);
    logResult(QStringLiteral("email"), false, m);
    safeEmit(errorState(QStringLiteral("auth_error_sign_up_title"),
                        authErrorMessageKey(m, QStringLiteral("auth_error_sign_up_generic"))));
}

QCoro::Task<void> AuthController::signOut() {
    QPointer self(this);
    auto deps = m_deps;
    safeEmit(simpleState(Status::Loading));
    const auto r = co_await deps.signOut->call();
    if (!self) co_return;
    if (r.isSuccess()) {
        logEvent(QStringLiteral("logout"));
        safeEmit(simpleState(Status::SignedOut));
        co_return;
    }
    // The cause of a failed sign-out is not passed on: the text is fixed and no analytics event is
    // recorded.
    safeEmit(errorState(QStringLiteral("auth_error_sign_out_title"), QStringLiteral("auth_error_sign_out_generic")));
}

QCoro::Task<void> AuthController::completeSignIn(AuthUser user) {
    QPointer self(this);
    auto deps = m_deps;
    (void)co_await deps.endGuestSession->call();
    // Asked only after the guest session has ended, whose own result is ignored so that it cannot
    // hold up a completed sign-in.
    const auto g = co_await deps.hasGuestData->call();
    if (!self) co_return;
    State s = simpleState(Status::SignedIn);
    s.user = std::move(user);
    // A failed lookup counts as no guest data. User and flag go out in a single emit, so a
    // listener that sees SignedIn can rely on both.
    s.hasGuestData = g.isSuccess() && g.value();
    safeEmit(std::move(s));
}

}  // namespace brevlin
