#pragma once
// PKCE (RFC 7636) with the S256 method: a random verifier kept on the device and its challenge,
// the unpadded base64url SHA-256 of the verifier, sent with the authorize request.

#include <QString>

namespace brevlin {

// 64 characters from the unreserved alphabet, drawn from the system's secure random source.
QString newPkceVerifier();
QString pkceChallenge(const QString &verifier);

}  // namespace brevlin
