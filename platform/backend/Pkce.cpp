/*
 * Makes the random verifier and derives the challenge from it by hashing.
 */
#include "platform/backend/Pkce.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace brevlin {

QString newPkceVerifier() {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
    // Leaves out the terminating NUL: 66 characters, and bounded() yields 0 to 65.
    constexpr int alphabetSize = sizeof(alphabet) - 1;
    QString out;
    out.reserve(64);
    auto *random = QRandomGenerator::system();
    for (int i = 0; i < 64; ++i) out += QLatin1Char(alphabet[random->bounded(alphabetSize)]);
    return out;
}

// A 32-byte digest gives 44 base64 characters, 43 without the padding.
QString pkceChallenge(const QString &verifier) {
    const QByteArray digest = QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

}  // namespace brevlin
