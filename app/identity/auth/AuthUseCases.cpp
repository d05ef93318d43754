#include "app/identity/auth/AuthUseCases.h"

namespace brevlin {

QCoro::Task<Result<CurrentUserValue>> GetCurrentUser::execute(NoParams) {
    const auto r = co_await m_service->currentUser();
    if (!r.isSuccess()) co_return resultFailure(r.failure());
    if (!r.value()) co_return resultSuccess(CurrentUserValue{NoUser{}});
    co_return resultSuccess(CurrentUserValue{*r.value()});
}

QCoro::Task<Result<SignInResult>> SignInWithEmail::execute(std::optional<EmailPasswordParams> p) {
    if (!p) co_return resultFailure(QStringLiteral("Sign in parameters are required"));
    if (p->email.isEmpty()) co_return resultFailure(QStringLiteral("Email is required"));
    if (p->password.isEmpty()) co_return resultFailure(QStringLiteral("Password is required"));
    co_return co_await m_service->signInWithEmail(p->email, p->password);
}

QCoro::Task<Result<SignInResult>> SignUpWithEmail::execute(std::optional<EmailPasswordParams> p) {
    if (!p) co_return resultFailure(QStringLiteral("Sign up parameters are required"));
    if (p->email.isEmpty()) co_return resultFailure(QStringLiteral("Email is required"));
    if (p->password.isEmpty()) co_return resultFailure(QStringLiteral("Password is required"));
    if (p->password.size() < 6) co_return resultFailure(QStringLiteral("Password must be at least 6 characters"));
    co_return co_await m_service->signUpWithEmail(p->email, p->password);
}

}  // namespace brevlin
