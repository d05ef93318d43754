/*
 * Checks the parameters of the auth use cases and forwards what passes. A refused parameter ends
 * in a failure before the service or the repository is called. Calls that affect the cached user
 * or other local data go through AuthService; the password-code operations go straight to its
 * repository.
 */
#include "app/identity/auth/AuthUseCases.h"

namespace brevlin {

QCoro::Task<Result<CurrentUserValue>> GetCurrentUser::execute(NoParams) {
    const auto r = co_await m_service->currentUser();
    // The failure is wrapped anew because the two results have different value types.
    if (!r.isSuccess()) co_return resultFailure(r.failure());
    if (!r.value()) co_return resultSuccess(CurrentUserValue{NoUser{}});
    co_return resultSuccess(CurrentUserValue{*r.value()});
}

QCoro::Task<Result<SignInResult>> SignInWithEmail::execute(std::optional<EmailPasswordParams> p) {
    if (!p) co_return resultFailure(QStringLiteral("Sign in parameters are required"));
    // Only a truly empty text is refused; a single space passes.
    if (p->email.isEmpty()) co_return resultFailure(QStringLiteral("Email is required"));
    if (p->password.isEmpty()) co_return resultFailure(QStringLiteral("Password is required"));
    co_return co_await m_service->signInWithEmail(p->email, p->password);
}

QCoro::Task<Result<SignInResult>> SignUpWithEmail::execute(std::optional<EmailPasswordParams> p) {
    if (!p) co_return resultFailure(QStringLiteral("Sign up parameters are required"));
    if (p->email.isEmpty()) co_return resultFailure(QStringLiteral("Email is required"));
    if (p->password.isEmpty()) co_return resultFailure(QStringLiteral("Password is required"));
    // Counts UTF-16 units: five letters are refused, six pass, and a character outside the basic
    // plane counts as two.
    if (p->password.size() < 6) co_return resultFailure(QStringLiteral("Password must be at least 6 characters"));
    co_return co_await m_service->signUpWithEmail(p->email, p->password);
}

QCoro::Task<Result<Unit>> SendPasswordResetCode::execute(EmailParams p) {
    // The trimmed text is both tested and sent: " a@b " goes out as "a@b".
    const QString email = p.email.trimmed();
    if (email.isEmpty() || !email.contains(QLatin1Char('@'))) co_return resultFailure(authKeys::invalidEmail);
    co_return co_await m_service->repository().sendPasswordResetCode(email);
}

QCoro::Task<Result<Unit>> ResetPasswordWithCode::execute(ResetPasswordParams p) {
    // Only the code is trimmed; spaces in the password may be meant.
    const QString code = p.code.trimmed();
    if (code.isEmpty() || p.newPassword.isEmpty())
        co_return resultFailure(QStringLiteral("Recovery code and new password required"));
    co_return co_await m_service->repository().resetPasswordWithCode(p.email, code, p.newPassword);
}

// The e-mail and the code are passed on as given; an empty code is not refused here.
QCoro::Task<Result<Unit>> UpdatePasswordWithCode::execute(UpdatePasswordParams p) {
    if (p.newPassword.isEmpty()) co_return resultFailure(QStringLiteral("New password is required"));
    co_return co_await m_service->repository().updatePasswordWithCode(p.email, p.code, p.newPassword);
}

QCoro::Task<Result<Unit>> DeleteAccount::execute(DeleteAccountParams p) {
    const QString code = p.code.trimmed();
    if (code.isEmpty()) co_return resultFailure(QStringLiteral("Verification code required"));
    // Goes through the service, not the repository, so that the local data is removed after a
    // success.
    co_return co_await m_service->deleteAccount(code);
}

}  // namespace brevlin
