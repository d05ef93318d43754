/*
 * Connects the code flows to their screens. A submit passes the busy test and any field checks
 * before it reaches the flow controller; states come back through onState(), which refreshes the
 * status line and hands the first Success to the page's onSuccess() for the toast and the
 * navigation. Listening begins in onStart(), so states emitted earlier are not seen here. The
 * change-password page leaves its submits to a ChangePasswordForm, which listens to the same flow
 * on its own.
 */
#include "app/identity/screens/CodeFlowPages.h"

#include "app/frame/dialogs/DialogPresenter.h"
#include "app/frame/router/AppRouter.h"
#include "app/frame/router/RouteNames.h"
#include "app/identity/screens/FormValidators.h"

namespace brevlin {

using Status = CodeFlowController::Status;

CodeFlowPage::CodeFlowPage(std::shared_ptr<const AppLogger> logger, std::shared_ptr<AppRouter> router,
                           std::shared_ptr<ToastHost> toasts, std::shared_ptr<CodeFlowController> flow)
    : ScreenController(std::move(logger), std::move(router)), m_toasts(std::move(toasts)), m_flow(std::move(flow)) {}

// Covers a page destroyed without onDispose(); closing twice just sets the same flag again.
CodeFlowPage::~CodeFlowPage() { m_flow->close(); }

void CodeFlowPage::onStart() {
    ScreenController::onStart();
    // A repeated onStart() must not connect again, or onState() would run twice for each state.
    if (m_listening) return;
    m_listening = true;
    connect(m_flow.get(), &CodeFlowController::stateChanged, this, [this] { onState(); });
}

void CodeFlowPage::onDispose() {
    // Closed before the base class disposes, so a late answer cannot start a toast or navigation
    // from here.
    m_flow->close();
    ScreenController::onDispose();
}

QString CodeFlowPage::statusLineKey() const { return codeFlowStatusLineKey(m_flow->status()); }

void CodeFlowPage::back() { router().popIfPossible(); }

void CodeFlowPage::onState() {
    emit statusLineChanged();
    if (m_flow->status() != Status::Success || m_successHandled) return;
    // Set before onSuccess(), which navigates. The change flow emits Success again when it reloads
    // the user; without the flag a page still alive would toast and pop twice.
    m_successHandled = true;
    onSuccess();
}

bool CodeFlowPage::check(std::initializer_list<std::pair<const char *, std::optional<QString>>> fields) {
    const bool valid = collectFieldErrors(m_fieldErrors, fields);
    emit fieldErrorsChanged();
    return valid;
}

void CodeFlowPage::toast(const QString &key) {
    // The host is optional: without one the page goes on with no toast.
    if (m_toasts) m_toasts->showToast(buildToast(keyText(key)));
}

// ---- forgot password ---------------------------------------------------------------------------

ForgotPasswordPage::ForgotPasswordPage(std::shared_ptr<const AppLogger> logger, std::shared_ptr<AppRouter> router,
                                       std::shared_ptr<ToastHost> toasts, std::shared_ptr<ForgotPasswordController> flow)
    : CodeFlowPage(std::move(logger), std::move(router), std::move(toasts), flow), m_controller(std::move(flow)) {}

void ForgotPasswordPage::sendCode(const QString &email) {
    if (m_controller->busy()) return;
    if (!check({{"email", emailFieldValidator(email)}})) return;
    m_controller->sendCode(email);
}

void ForgotPasswordPage::resendCode() {
    if (m_controller->busy()) return;
    m_controller->resendCode();
}

void ForgotPasswordPage::resetPassword(const QString &code, const QString &newPassword, const QString &confirmation) {
    if (m_controller->busy()) return;
    if (!check({{"code", verificationCodeValidator(code)},
                {"password", passwordRuleValidator(newPassword)},
                {"confirm", confirmPasswordValidator(confirmation, newPassword)}}))
        return;
    m_controller->resetPassword(code, newPassword);
}

void ForgotPasswordPage::onSuccess() {
    toast(QStringLiteral("message_password_reset_success"));
    router().popIfPossible();
}

// ---- change password ---------------------------------------------------------------------------

ChangePasswordPage::ChangePasswordPage(std::shared_ptr<const AppLogger> logger, std::shared_ptr<AppRouter> router,
                                       std::shared_ptr<ToastHost> toasts, std::shared_ptr<ChangePasswordController> flow)
    : CodeFlowPage(std::move(logger), std::move(router), std::move(toasts), flow), m_form(new ChangePasswordForm(flow, this)) {}

void ChangePasswordPage::onSuccess() {
    toast(QStringLiteral("message_password_updated"));
    router().popIfPossible();
}

// ---- account deletion --------------------------------------------------------------------------

DeleteAccountPage::DeleteAccountPage(std::shared_ptr<const AppLogger> logger, std::shared_ptr<AppRouter> router,
                                     std::shared_ptr<ToastHost> toasts, std::shared_ptr<DeleteAccountController> flow)
    : CodeFlowPage(std::move(logger), std::move(router), std::move(toasts), flow), m_controller(std::move(flow)) {}

// Reads the message as well as the status, because this flow reports a rate limit or a failed
// resend while in AwaitingCode. Example: a resend fails with authKeys::network, codeSent is true,
// so the line is "auth_error_network". While a step runs the message is empty and no line shows.
QString DeleteAccountPage::statusLineKey() const {
    // Tested first: InvalidCode carries no message and would end at the empty test below.
    if (m_controller->status() == Status::InvalidCode) return QStringLiteral("error_verification_code_invalid");
    const bool shows = m_controller->status() == Status::Error || m_controller->codeSent();
    const QString message = m_controller->errorMessageText();
    if (!shows || message.isEmpty()) return {};
    if (message == authKeys::rateLimited) return QStringLiteral("error_delete_account_code_already_sent");
    if (message == authKeys::network) return QStringLiteral("auth_error_network");
    return QStringLiteral("error_send_verification_code");
}

void DeleteAccountPage::sendCode() {
    if (m_controller->busy()) return;
    m_controller->sendCode();
}

void DeleteAccountPage::resendCode() {
    if (m_controller->busy()) return;
    m_controller->resendCode();
}

void DeleteAccountPage::deleteWithCode(const QString &code) {
    if (m_controller->busy()) return;
    if (!check({{"code", verificationCodeValidator(code)}})) return;
    m_controller->deleteWithCode(code);
}

void DeleteAccountPage::onSuccess() {
    toast(QStringLiteral("message_account_deleted"));
    // Replaces the stack instead of popping, so no screen of the deleted account is left to go
    // back to.
    router().replaceAll(routes::login, true);
}

}  // namespace brevlin
