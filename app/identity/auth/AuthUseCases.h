/*
 * Gives each auth action its own use-case class. Each passes its logger and name to the UseCase
 * base and overrides the protected `execute`, so outside callers go through the base's interface.
 * The service comes from AuthUseCaseBase, inherited privately. Overrides that merely forward are
 * written in the class; those that check parameters or convert a result are defined out of line.
 */
#pragma once
// The auth use cases over AuthService, each a lazy singleton of the ServiceLocator.

#include "app/core/UseCase.h"
#include "app/identity/auth/AuthService.h"

#include <variant>

namespace brevlin {

// `quick` lets the repository trust a confirmation under 12 hours old instead of asking the
// server; the default asks for the full check.
struct CheckAuthStatusParams {
    bool quick = false;
};

// Sign-in and sign-up take this as an optional, so a call without parameters ends in a failure
// text.
struct EmailPasswordParams {
    QString email;
    QString password;
};

// What GetCurrentUser answers without a user: a plain placeholder, not an AuthUser.
struct NoUser {
    // std::variant can be compared only if each alternative can, so CurrentUserValue needs this.
    // As the first alternative, NoUser is also what a default-constructed CurrentUserValue holds.
    bool operator==(const NoUser &) const = default;
};
using CurrentUserValue = std::variant<NoUser, AuthUser>;

// Holds the service for the use cases. Private inheritance keeps it out of their public interface.
class AuthUseCaseBase {
public:
    explicit AuthUseCaseBase(std::shared_ptr<AuthService> service) : m_service(std::move(service)) {}

protected:
    // Shared ownership keeps the service alive as long as a use case exists. It is used without a
    // null check, so a real service must be passed in.
    std::shared_ptr<AuthService> m_service;
};

// More than a query: when the server refuses the session, the service also removes that user's
// local data before it answers false. A check that could not be completed still succeeds, with
// true if a session user existed at the start.
class CheckAuthStatus final : public UseCase<CheckAuthStatusParams, bool>, AuthUseCaseBase {
public:
    CheckAuthStatus(std::shared_ptr<AuthService> s, std::shared_ptr<const AppLogger> l)
        : UseCase(std::move(l), QStringLiteral("CheckAuthStatus")), AuthUseCaseBase(std::move(s)) {}

protected:
    QCoro::Task<Result<bool>> execute(CheckAuthStatusParams p) override { return m_service->checkAuthStatus(p.quick); }
};

// The user may come from the cache when the session has none, so an AuthUser in the answer does
// not prove a live session; CheckAuthStatus answers that.
class GetCurrentUser final : public UseCase<NoParams, CurrentUserValue>, AuthUseCaseBase {
public:
    GetCurrentUser(std::shared_ptr<AuthService> s, std::shared_ptr<const AppLogger> l)
        : UseCase(std::move(l), QStringLiteral("GetCurrentUser")), AuthUseCaseBase(std::move(s)) {}

protected:
    QCoro::Task<Result<CurrentUserValue>> execute(NoParams) override;
};

// Parameter checks: "Email is required", "Password is required"; the service gets the texts
// as given (the screens trim the e-mail).
class SignInWithEmail final : public UseCase<std::optional<EmailPasswordParams>, SignInResult>, AuthUseCaseBase {
public:
    SignInWithEmail(std::shared_ptr<AuthService> s, std::shared_ptr<const AppLogger> l)
        : UseCase(std::move(l), QStringLiteral("SignInWithEmail")), AuthUseCaseBase(std::move(s)) {}

protected:
    QCoro::Task<Result<SignInResult>> execute(std::optional<EmailPasswordParams> p) override;
};

// As sign-in, and a password of at least 6 characters.
class SignUpWithEmail final : public UseCase<std::optional<EmailPasswordParams>, SignInResult>, AuthUseCaseBase {
public:
    SignUpWithEmail(std::shared_ptr<AuthService> s, std::shared_ptr<const AppLogger> l)
        : UseCase(std::move(l), QStringLiteral("SignUpWithEmail")), AuthUseCaseBase(std::move(s)) {}

protected:
    QCoro::Task<Result<SignInResult>> execute(std::optional<EmailPasswordParams> p) override;
};

// `cancel` is meant to be called while `execute` is suspended. Both reach the same repository, so
// the waiting sign-in then ends with "auth.cancelled".
class SignInWithGoogle final : public UseCase<NoParams, SignInResult>, AuthUseCaseBase {
public:
    SignInWithGoogle(std::shared_ptr<AuthService> s, std::shared_ptr<const AppLogger> l)
        : UseCase(std::move(l), QStringLiteral("SignInWithGoogle")), AuthUseCaseBase(std::move(s)) {}
    // The user gave up waiting for the browser.
    void cancel() { m_service->repository().cancelGoogleSignIn(); }

protected:
    QCoro::Task<Result<SignInResult>> execute(NoParams) override { return m_service->signInWithGoogle(); }
};

// Local data is cleaned up even when the repository's sign-out fails, unless another user has
// signed in meanwhile. A failure can thus mean that the session is still there while the cached
// user is gone.
class SignOut final : public UseCase<NoParams, Unit>, AuthUseCaseBase {
public:
    SignOut(std::shared_ptr<AuthService> s, std::shared_ptr<const AppLogger> l)
        : UseCase(std::move(l), QStringLiteral("SignOut")), AuthUseCaseBase(std::move(s)) {}

protected:
    QCoro::Task<Result<Unit>> execute(NoParams) override { return m_service->signOut(); }
};

// Depends on the AppleSignInService in the repository's options, which by default is the
// unavailable one.
class SignInWithApple final : public UseCase<NoParams, SignInResult>, AuthUseCaseBase {
public:
    SignInWithApple(std::shared_ptr<AuthService> s, std::shared_ptr<const AppLogger> l)
        : UseCase(std::move(l), QStringLiteral("SignInWithApple")), AuthUseCaseBase(std::move(s)) {}

protected:
    QCoro::Task<Result<SignInResult>> execute(NoParams) override { return m_service->signInWithApple(); }
};

// ---- e-mailed codes and account deletion -------------------------------------------------------

struct EmailParams {
    // May carry surrounding spaces; the use case trims them.
    QString email;
};
// The use case trims the code but passes the e-mail and the new password on as given.
struct ResetPasswordParams {
    QString email;
    QString code;
    QString newPassword;
};
// The new password comes first here but last in ResetPasswordParams. All fields are strings, so
// values listed by position in the wrong order would still compile.
struct UpdatePasswordParams {
    QString newPassword;
    QString email;
    QString code;
};
struct DeleteAccountParams {
    QString code;
};

// The e-mail trimmed must hold an "@", else "auth.invalid_email" and nothing is sent.
class SendPasswordResetCode final : public UseCase<EmailParams, Unit>, AuthUseCaseBase {
public:
    SendPasswordResetCode(std::shared_ptr<AuthService> s, std::shared_ptr<const AppLogger> l)
        : UseCase(std::move(l), QStringLiteral("SendPasswordResetCode")), AuthUseCaseBase(std::move(s)) {}

protected:
    QCoro::Task<Result<Unit>> execute(EmailParams p) override;
};

// For a signed-out user. The repository ends the session that the code opens, so AuthService has
// nothing to cache or clean up. An empty code and an empty password share one failure text.
class ResetPasswordWithCode final : public UseCase<ResetPasswordParams, Unit>, AuthUseCaseBase {
public:
    ResetPasswordWithCode(std::shared_ptr<AuthService> s, std::shared_ptr<const AppLogger> l)
        : UseCase(std::move(l), QStringLiteral("ResetPasswordWithCode")), AuthUseCaseBase(std::move(s)) {}

protected:
    QCoro::Task<Result<Unit>> execute(ResetPasswordParams p) override;
};

// For a signed-in user, who stays signed in, so the cached user is left alone. Only an empty new
// password is refused before the repository is called.
class UpdatePasswordWithCode final : public UseCase<UpdatePasswordParams, Unit>, AuthUseCaseBase {
public:
    UpdatePasswordWithCode(std::shared_ptr<AuthService> s, std::shared_ptr<const AppLogger> l)
        : UseCase(std::move(l), QStringLiteral("UpdatePasswordWithCode")), AuthUseCaseBase(std::move(s)) {}

protected:
    QCoro::Task<Result<Unit>> execute(UpdatePasswordParams p) override;
};

// Comes before DeleteAccount, which needs the e-mailed code. Requesting a code changes no local
// data, hence the direct call to the repository.
class RequestAccountDeletionCode final : public UseCase<NoParams, Unit>, AuthUseCaseBase {
public:
    RequestAccountDeletionCode(std::shared_ptr<AuthService> s, std::shared_ptr<const AppLogger> l)
        : UseCase(std::move(l), QStringLiteral("RequestAccountDeletionCode")), AuthUseCaseBase(std::move(s)) {}

protected:
    QCoro::Task<Result<Unit>> execute(NoParams) override {
        return m_service->repository().requestAccountDeletionCode();
    }
};

// Refuses a code that is blank after trimming. After a success the local data is gone but the
// session is not ended here; the caller has to see to that.
class DeleteAccount final : public UseCase<DeleteAccountParams, Unit>, AuthUseCaseBase {
public:
    DeleteAccount(std::shared_ptr<AuthService> s, std::shared_ptr<const AppLogger> l)
        : UseCase(std::move(l), QStringLiteral("DeleteAccount")), AuthUseCaseBase(std::move(s)) {}

protected:
    QCoro::Task<Result<Unit>> execute(DeleteAccountParams p) override;
};

}  // namespace brevlin
