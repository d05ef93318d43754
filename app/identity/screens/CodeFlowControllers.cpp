/*
 * Runs the e-mailed-code flows as coroutines over one shared state: a step publishes a busy
 * status, awaits a use case and publishes the outcome, telling failures apart by their message
 * key. New states start as a copy of the current one, so email, codeSent and hasPassword carry
 * over between steps. Steps hold a QPointer to the controller and their own shared_ptr to the use
 * case, so a call can finish after the controller is gone; the pointer is tested after the await,
 * before a member is touched.
 */
#include "app/identity/screens/CodeFlowControllers.h"

#include <QPointer>

namespace brevlin {

namespace {
QString messageOr(const Failure &f, const QString &fallback) { return f.message.isEmpty() ? fallback : f.message; }

// The signed-in user's address and password flag; "" and false without one.
std::pair<QString, bool> userOf(const Result<CurrentUserValue> &r) {
    if (!r.isSuccess()) return {QString(), false};
    // A success may hold something other than an AuthUser; that gives the same empty pair as a
    // failure.
    if (const auto *u = std::get_if<AuthUser>(&r.value())) return {u->email, u->hasPassword};
    return {QString(), false};
}
}  // namespace

// After close() m_state stays as it was too, not just the signal. The state is stored before the
// signal goes out, so slots that read the controller see the new values.
void CodeFlowController::safeEmit(State state) {
    if (m_closed) return;
    m_state = std::move(state);
    emit stateChanged();
}

CodeFlowController::State CodeFlowController::withStatus(Status status, std::optional<QString> error) const {
    State s = m_state;
    s.status = status;
    s.errorMessage = std::move(error);
    return s;
}

QString codeFlowStatusLineKey(CodeFlowController::Status status) {
    switch (status) {
    case CodeFlowController::Status::InvalidCode: return QStringLiteral("error_verification_code_invalid");
    case CodeFlowController::Status::Error: return QStringLiteral("error_send_verification_code");
    default: return {};
    }
}

// ---- change password ---------------------------------------------------------------------------

ChangePasswordController::ChangePasswordController(Deps deps, QObject *parent)
    : CodeFlowController(parent), m_deps(std::move(deps)) {
    // Holds until loadUser() answers; before that, hasPassword and email are just defaults.
    m_state.loading = true;
}

QCoro::Task<void> ChangePasswordController::loadUser() {
    QPointer self(this);
    auto use = m_deps.getCurrentUser;
    const auto r = co_await use->call();
    if (!self) co_return;
    const auto [email, hasPassword] = userOf(r);
    // The status is left as it stands: the reload after an update brings in hasPassword and keeps
    // Success.
    State s = m_state;
    s.loading = false;
    s.email = email;
    s.hasPassword = hasPassword;
    safeEmit(std::move(s));
}

QCoro::Task<void> ChangePasswordController::sendCode(QString newPassword) {
    // Stored before the request and kept when it fails, so a resend or the later update needs no
    // second typing.
    m_pendingPassword = std::move(newPassword);
    co_await requestCode(true);
}

QCoro::Task<void> ChangePasswordController::resendCode() {
    // Nothing is pending before the first sendCode() or after a finished update, and a resend then
    // does nothing.
    if (!m_pendingPassword) co_return;
    co_await requestCode(false);
}

QCoro::Task<void> ChangePasswordController::requestCode(bool first) {
    QPointer self(this);
    auto use = m_deps.sendCode;
    safeEmit(withStatus(Status::SendingCode));
    EmailParams params{m_state.email};
    const auto r = co_await use->call(std::move(params));
    if (!self) co_return;
    if (r.isSuccess()) {
        State s = withStatus(Status::AwaitingCode);
        // A resend leaves codeSent as it was, and so do SendingCode and Error, so a failed resend
        // does not close an open code form.
        if (first) s.codeSent = true;
        safeEmit(std::move(s));
        co_return;
    }
    safeEmit(withStatus(Status::Error, messageOr(r.failure(), QStringLiteral("send_code_failed"))));
}

QCoro::Task<void> ChangePasswordController::verifyAndUpdate(QString code) {
    QPointer self(this);
    if (!m_pendingPassword) {
        safeEmit(withStatus(Status::Idle));
        co_return;
    }
    auto use = m_deps.updatePassword;
    safeEmit(withStatus(Status::Verifying));
    // Spaces around the typed code are cut: " 123456 " is sent as "123456". The password is
    // copied, not moved, so it is still there for another try after a refused code.
    UpdatePasswordParams params{*m_pendingPassword, m_state.email, code.trimmed()};
    const auto r = co_await use->call(std::move(params));
    if (!self) co_return;
    if (r.isSuccess()) {
        // Dropped before Success is published, so slots run by that state already find
        // hasPendingPassword() false.
        m_pendingPassword.reset();
        safeEmit(withStatus(Status::Success));
        co_await loadUser();
        co_return;
    }
    if (r.failure().message == authKeys::invalidResetCode) {
        safeEmit(withStatus(Status::InvalidCode));
        co_return;
    }
    safeEmit(withStatus(Status::Error, messageOr(r.failure(), QStringLiteral("Failed to update password"))));
}

// ---- forgotten password ------------------------------------------------------------------------

ForgotPasswordController::ForgotPasswordController(Deps deps, QObject *parent)
    : CodeFlowController(parent), m_deps(std::move(deps)) {}

QCoro::Task<void> ForgotPasswordController::sendCode(QString email) { co_await requestCode(email.trimmed(), false); }

QCoro::Task<void> ForgotPasswordController::resendCode() {
    if (m_state.email.isEmpty()) co_return;
    co_await requestCode(m_state.email, true);
}

QCoro::Task<void> ForgotPasswordController::requestCode(QString email, bool resend) {
    QPointer self(this);
    auto use = m_deps.sendCode;
    State sending = withStatus(Status::SendingCode);
    // The address enters the state before the call, so resendCode() and resetPassword() use the
    // trimmed form, even when this send fails.
    sending.email = email;
    safeEmit(std::move(sending));
    EmailParams params{email};
    const auto r = co_await use->call(std::move(params));
    if (!self) co_return;
    if (r.isSuccess()) {
        State s = withStatus(Status::AwaitingCode);
        if (!resend) s.codeSent = true;
        safeEmit(std::move(s));
        co_return;
    }
    safeEmit(withStatus(Status::Error, messageOr(r.failure(), authKeys::generic)));
}

void ForgotPasswordController::recordResult(bool success) {
    if (!m_deps.analytics) return;
    Json p{{"type", "recovery"}, {"result", success ? "success" : "failure"}};
    m_deps.analytics->logEvent(QStringLiteral("deep_link_result"), std::move(p));
}

QCoro::Task<void> ForgotPasswordController::resetPassword(QString code, QString newPassword) {
    QPointer self(this);
    auto use = m_deps.resetPassword;
    safeEmit(withStatus(Status::Verifying));
    ResetPasswordParams params{m_state.email, std::move(code), std::move(newPassword)};
    const auto r = co_await use->call(std::move(params));
    if (!self) co_return;
    // Recorded for either outcome, before the new state is published; a refused code counts as a
    // failure.
    recordResult(r.isSuccess());
    if (r.isSuccess()) safeEmit(withStatus(Status::Success));
    else if (r.failure().message == authKeys::invalidResetCode) safeEmit(withStatus(Status::InvalidCode));
    else safeEmit(withStatus(Status::Error, messageOr(r.failure(), authKeys::generic)));
}

// ---- account deletion --------------------------------------------------------------------------

DeleteAccountController::DeleteAccountController(Deps deps, QObject *parent)
    : CodeFlowController(parent), m_deps(std::move(deps)) {}

QCoro::Task<void> DeleteAccountController::loadEmail() {
    QPointer self(this);
    auto use = m_deps.getCurrentUser;
    const auto r = co_await use->call();
    if (!self) co_return;
    State s = m_state;
    s.email = userOf(r).first;
    safeEmit(std::move(s));
}

QCoro::Task<void> DeleteAccountController::sendCode() {
    QPointer self(this);
    auto use = m_deps.requestCode;
    const auto retryDelay = m_deps.retryDelay;
    safeEmit(withStatus(Status::SendingCode));
    auto r = co_await use->call();
    if (!self) co_return;
    // One retry after retryDelay, 600 ms by default, unless the first answer was the rate limit,
    // which counts as a sent code below. Example: a network failure, the pause, then a
    // rate-limited answer ends in AwaitingCode with that message; two network failures end in
    // Error.
    if (!r.isSuccess() && r.failure().message != authKeys::rateLimited) {
        co_await delay(retryDelay);
        if (!self) co_return;
        r = co_await use->call();
        if (!self) co_return;
    }
    if (r.isSuccess() || r.failure().message == authKeys::rateLimited) {
        // Rate limited: a code went out a short while ago, so the user goes on to type it.
        State s = withStatus(Status::AwaitingCode, r.isSuccess() ? std::nullopt : std::optional(authKeys::rateLimited));
        s.codeSent = true;
        safeEmit(std::move(s));
        co_return;
    }
    safeEmit(withStatus(Status::Error, messageOr(r.failure(), authKeys::generic)));
}

QCoro::Task<void> DeleteAccountController::resendCode() {
    QPointer self(this);
    auto use = m_deps.requestCode;
    safeEmit(withStatus(Status::SendingCode));
    const auto r = co_await use->call();
    if (!self) co_return;
    // A failed resend returns to AwaitingCode, not Error, so the user can still type an earlier
    // code; the failure travels in errorMessage, from which the page picks its line.
    State s = withStatus(Status::AwaitingCode,
                         r.isSuccess() ? std::nullopt : std::optional(messageOr(r.failure(), authKeys::generic)));
    s.codeSent = true;
    safeEmit(std::move(s));
}

QCoro::Task<void> DeleteAccountController::deleteWithCode(QString code) {
    QPointer self(this);
    auto use = m_deps.deleteAccount;
    auto signOut = m_deps.signOut;
    safeEmit(withStatus(Status::Deleting));
    DeleteAccountParams params{std::move(code)};
    const auto r = co_await use->call(std::move(params));
    if (!self) co_return;
    // The sign-out comes before Success because the page answers that state by showing login. Its
    // result is ignored: the account is already deleted, so a failed sign-out still ends in
    // Success.
    if (r.isSuccess()) {
        (void)co_await signOut->call();
        if (!self) co_return;
        safeEmit(withStatus(Status::Success));
        co_return;
    }
    if (r.failure().message == authKeys::invalidResetCode) safeEmit(withStatus(Status::InvalidCode));
    else safeEmit(withStatus(Status::Error, messageOr(r.failure(), authKeys::generic)));
}

}  // namespace brevlin
