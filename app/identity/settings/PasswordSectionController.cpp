/*
 * Puts a busy test and field checks in front of the change-password flow and passes its state
 * changes on to the block. The normal path is sendCode, then verify; resendCode takes no input and
 * so checks no field.
 */
#include "app/identity/settings/PasswordSectionController.h"

#include "app/identity/screens/FormValidators.h"

namespace brevlin {

PasswordSectionController::PasswordSectionController(std::shared_ptr<ChangePasswordController> flow, QObject *parent)
    : QObject(parent), m_flow(std::move(flow)) {
    // Connected before loadUser, so a state change during that call is not missed.
    connect(m_flow.get(), &CodeFlowController::stateChanged, this, &PasswordSectionController::onState);
    m_flow->loadUser();
}

PasswordSectionController::~PasswordSectionController() { close(); }

bool PasswordSectionController::codeForm() const {
    // The status test brings the password form back after a success even while codeSent still
    // holds.
    return m_flow->codeSent() && m_flow->status() != CodeFlowController::Status::Success;
}

void PasswordSectionController::sendCode(const QString &newPassword, const QString &confirmation) {
    if (m_flow->busy()) return;
    if (!check({{"password", passwordRuleValidator(newPassword)},
                {"confirm", confirmPasswordValidator(confirmation, newPassword)}}))
        return;
    m_flow->sendCode(newPassword);
}

void PasswordSectionController::resendCode() {
    if (m_flow->busy()) return;
    m_flow->resendCode();
}

void PasswordSectionController::verify(const QString &code) {
    if (m_flow->busy()) return;
    if (!check({{"code", verificationCodeValidator(code)}})) return;
    m_flow->verifyAndUpdate(code);
}

bool PasswordSectionController::check(std::initializer_list<std::pair<const char *, std::optional<QString>>> fields) {
    // The map is replaced as a whole and announced even when valid, so old messages vanish:
    // checking the code also removes the password errors.
    const bool valid = collectFieldErrors(m_fieldErrors, fields);
    emit fieldErrorsChanged();
    return valid;
}

void PasswordSectionController::onState() {
    if (m_flow->status() == CodeFlowController::Status::Success) {
        // What was typed is done with; the block shows the password form again, now to change it.
        m_fieldErrors.clear();
        emit fieldErrorsChanged();
        emit cleared();
    }
    // Sent last, so on success the field errors are gone before codeForm is read anew.
    emit stateChanged();
}

}  // namespace brevlin
