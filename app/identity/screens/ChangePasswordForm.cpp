/*
 * Puts form checks in front of a password-change flow: a submit that passes goes to the flow
 * controller, and the controller's states come back through one slot that resets the form on
 * success and passes the change on.
 */
#include "app/identity/screens/ChangePasswordForm.h"

#include "app/identity/screens/FormValidators.h"

namespace brevlin {

ChangePasswordForm::ChangePasswordForm(std::shared_ptr<ChangePasswordController> flow, QObject *parent)
    : QObject(parent), m_flow(std::move(flow)) {
    connect(m_flow.get(), &CodeFlowController::stateChanged, this, &ChangePasswordForm::onState);
}

ChangePasswordForm::~ChangePasswordForm() { close(); }

// codeSent stays true after the password is set, so the Success test is what brings the password
// form back; InvalidCode keeps the code form open for another try.
bool ChangePasswordForm::codeForm() const {
    return m_flow->codeSent() && m_flow->status() != CodeFlowController::Status::Success;
}

void ChangePasswordForm::sendCode(const QString &newPassword, const QString &confirmation) {
    if (m_flow->busy()) return;
    if (!check({{"password", passwordRuleValidator(newPassword)},
                {"confirm", confirmPasswordValidator(confirmation, newPassword)}}))
        return;
    m_flow->sendCode(newPassword);
}

void ChangePasswordForm::resendCode() {
    if (m_flow->busy()) return;
    m_flow->resendCode();
}

void ChangePasswordForm::verify(const QString &code) {
    if (m_flow->busy()) return;
    if (!check({{"code", verificationCodeValidator(code)}})) return;
    m_flow->verifyAndUpdate(code);
}

bool ChangePasswordForm::check(std::initializer_list<std::pair<const char *, std::optional<QString>>> fields) {
    const bool valid = collectFieldErrors(m_fieldErrors, fields);
    emit fieldErrorsChanged();
    return valid;
}

// Can run twice for one password change: the user reload after an update emits again while the
// status is still Success, so clearing must stay repeatable.
void ChangePasswordForm::onState() {
    if (m_flow->status() == CodeFlowController::Status::Success) {
        // What was typed is done with; the block shows the password form again, now to change it.
        m_fieldErrors.clear();
        emit fieldErrorsChanged();
        emit cleared();
    }
    emit stateChanged();
}

}  // namespace brevlin
