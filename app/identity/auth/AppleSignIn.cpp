// Apple sign-in (AuthRepository) and the nonce helpers.

#include "app/identity/auth/AppleSignIn.h"

#include "app/identity/auth/AuthRepository.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace brevlin {

namespace {
const QString kAppleTag = QStringLiteral("AppleSignIn");

// The coroutine never suspends, so a caller awaiting it goes on at once with the failure.
class UnavailableAppleSignIn final : public AppleSignInService {
public:
    QCoro::Task<Result<AppleCredential, AppleSignInError>> requestCredential(QStringList, std::optional<QString>) override {
        AppleSignInError e;
        e.kind = AppleSignInError::unavailable;
        e.message = QStringLiteral("Sign in with Apple is not available on this platform");
        co_return Result<AppleCredential, AppleSignInError>::failure(std::move(e));
    }
};

// Makes a missing name and a blank one look the same, so saveAppleName needs only isEmpty.
QString trimmedOrEmpty(const std::optional<QString> &text) { return text ? text->trimmed() : QString(); }
}  // namespace

std::shared_ptr<AppleSignInService> unavailableAppleSignIn() { return std::make_shared<UnavailableAppleSignIn>(); }

// bounded(64) gives 0 to 63, which covers the alphabet and never reaches its terminating zero. A
// length of 0 gives an empty string.
QString generateNonce(int length) {
    QString out;
    out.reserve(length);
    for (int i = 0; i < length; ++i) out += QLatin1Char(kNonceAlphabet[QRandomGenerator::system()->bounded(64)]);
    return out;
}

QString sha256Hex(const QString &text) {
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Gets a credential, exchanges its token for a backend session, then stores the name.
// m_options.apple is used unchecked, so it must be set, if only to unavailableAppleSignIn().
QCoro::Task<Result<SignInResult>> AuthRepository::signInWithApple() {
    const QString raw = generateNonce();
    // Built before the await: GCC 12 cannot keep string-literal temporaries in a coroutine frame.
    QStringList scopes{QStringLiteral("email"), QStringLiteral("fullName")};
    const QString provider = QStringLiteral("apple");
    const auto credential = co_await m_options.apple->requestCredential(std::move(scopes), sha256Hex(raw));
    if (!credential.isSuccess()) {
        const AppleSignInError &e = credential.failure();
        // Only a cancelled request has a key of its own. The other kinds differ in what is logged
        // and then share the generic failure below.
        switch (e.kind) {
        case AppleSignInError::cancelled: co_return resultFailure(authKeys::cancelled);
        case AppleSignInError::authorization:
            m_logger->logError(QStringLiteral("Apple authorization failed: ") + e.codeName, kAppleTag);
            break;
        case AppleSignInError::unavailable:
            m_logger->logError(QStringLiteral("Apple sign in unavailable: ") + e.message, kAppleTag);
            break;
        case AppleSignInError::other:
            m_logger->logError(QStringLiteral("Unexpected Apple sign in failure: ") + e.message, kAppleTag);
            break;
        }
        co_return resultFailure(authKeys::generic);
    }
    const AppleCredential &c = credential.value();
    // Without a token there is nothing to exchange, so the backend is not asked.
    if (!c.identityToken || c.identityToken->isEmpty()) {
        m_logger->logError(QStringLiteral("Apple returned no identity token"), kAppleTag);
        co_return resultFailure(authKeys::generic);
    }
    const auto answer = co_await m_client->signInWithIdToken(provider, *c.identityToken, raw);
    if (!answer.isSuccess()) {
        const BackendError &e = answer.failure();
        m_logger->logError(QStringLiteral("Apple sign in rejected by Supabase: code=%1, status=%2").arg(e.code, e.statusText()),
                           kAppleTag);
        if (e.kind == BackendErrorKind::network) co_return resultFailure(authKeys::network);
        co_return resultFailure(e.isRateLimited() ? authKeys::rateLimited : authKeys::generic);
    }
    if (!answer.value().user) co_return resultFailure(authKeys::generic);
    const AuthUser user = authUserFromBackendUser(*answer.value().user);
    // Comes after the sign-in because updateUser changes the signed-in user. It returns nothing,
    // so a name that cannot be saved does not fail the sign-in.
    co_await saveAppleName(c);
    co_return resultSuccess(SignInResult{user, true, false});
}

QCoro::Task<void> AuthRepository::saveAppleName(AppleCredential credential) {
    const QString given = trimmedOrEmpty(credential.givenName);
    const QString family = trimmedOrEmpty(credential.familyName);
    // Later sign-ins bring no name and end here, so a name saved earlier is not overwritten with
    // blanks.
    if (given.isEmpty() && family.isEmpty()) co_return;
    QStringList parts;
    Json data = Json::object();
    // The comma keeps both actions under the one condition. With given " Ann " and no family name,
    // full_name is "Ann" without a trailing space and family_name is not sent.
    if (!given.isEmpty()) parts << given, data["given_name"] = given.toStdString();
    if (!family.isEmpty()) parts << family, data["family_name"] = family.toStdString();
    data["full_name"] = parts.join(QLatin1Char(' ')).toStdString();
    // Only the metadata is filled in; the two other fields stay empty.
    UserUpdate update{std::nullopt, std::nullopt, std::move(data)};
    const auto r = co_await m_client->updateUser(std::move(update));
    if (!r.isSuccess()) m_logger->logError(QStringLiteral("Could not save Apple name: ") + r.failure().describe(), kAppleTag);
}

}  // namespace brevlin
