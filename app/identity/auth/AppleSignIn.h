#pragma once
// Sign in with Apple: the platform service that hands out an Apple ID credential for a nonce,
// and the nonce helpers of the ID-token grant. The program sends Apple the SHA-256 of a random
// raw nonce and the backend the raw nonce with the identity token, so the backend can tell that
// the token was issued for this sign-in.
//
// This platform has no Sign in with Apple: unavailableAppleSignIn() answers every request with
// the "unavailable" error, which the sign-in and the Apple revocation of an account deletion
// report as such. UI thread only.

#include "app/core/Result.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace brevlin {

struct AppleCredential {
    std::optional<QString> identityToken;
    std::optional<QString> authorizationCode;
    std::optional<QString> givenName;   // only on the first sign-in with this Apple ID
    std::optional<QString> familyName;
};

struct AppleSignInError : Failure {
    enum Kind { cancelled, authorization, unavailable, other } kind = other;
    QString codeName;  // of an authorization error
};

class AppleSignInService {
public:
    virtual ~AppleSignInService() = default;
    // scopes: "email", "fullName"; nonce: the hashed nonce, none when no token is wanted.
    virtual QCoro::Task<Result<AppleCredential, AppleSignInError>> requestCredential(QStringList scopes,
                                                                                    std::optional<QString> nonce) = 0;
};

std::shared_ptr<AppleSignInService> unavailableAppleSignIn();

// The 64 characters a nonce is drawn from (the upper-case letters without W).
inline constexpr char kNonceAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVXYZabcdefghijklmnopqrstuvwxyz-._";
// `length` characters, each picked by a secure random index from 0 to 63.
QString generateNonce(int length = 32);
// 64 lower-case hexadecimal digits.
QString sha256Hex(const QString &text);

}  // namespace brevlin
