/*
 * Checks the pure mappings of the auth types, without a backend or an event loop. A backend error
 * first becomes an "auth." key, and a screen then turns that key into the key of its message, with
 * a default of its own for what it does not know. The last test covers the step from the backend's
 * user record to the app's user.
 */
#include "app/identity/auth/AuthTypes.h"

#include <gtest/gtest.h>

using namespace brevlin;

namespace {
BackendError authError(BackendErrorKind kind, int status, QString code) {
    BackendError e;
    e.kind = kind;
    e.status = status;
    e.code = std::move(code);
    return e;
}
}  // namespace

// The code is looked at first, then the status, then the kind. So 429 without a code is a rate
// limit by its status, and 400 with "over_email_send_rate_limit" is one by its code.
TEST(AuthErrors, CodesDecideBeforeStatusAndKind) {
    struct Case {
        BackendError error;
        const char *key;
    };
    const auto api = BackendErrorKind::api;
    const std::vector<Case> cases = {
        {authError(api, 400, "email_not_confirmed"), "auth.email_not_confirmed"},
        {authError(api, 400, "invalid_credentials"), "auth.invalid_credentials"},
        {authError(api, 422, "email_exists"), "auth.email_already_registered"},
        {authError(api, 422, "user_already_exists"), "auth.email_already_registered"},
        {authError(api, 422, "weak_password"), "auth.weak_password"},
        {authError(api, 400, "email_address_invalid"), "auth.invalid_email"},
        // The code tests come first: a 429 that names a known code keeps that code's key.
        {authError(api, 429, "email_exists"), "auth.email_already_registered"},
        {authError(api, 429, ""), "auth.rate_limited"},
        {authError(api, 400, "over_email_send_rate_limit"), "auth.rate_limited"},
        {authError(BackendErrorKind::network, 0, ""), "auth.network"},
        {authError(api, 500, "unexpected_failure"), "auth.generic"},
        {authError(BackendErrorKind::sessionMissing, 400, ""), "auth.generic"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.error.code.toStdString() + " " + std::to_string(c.error.status));
        EXPECT_EQ(mapAuthError(c.error), QString::fromLatin1(c.key));
    }
}

// A generic error, a plain sentence that is no key, and no message at all end in the same default.
TEST(AuthErrors, ScreenKeysFallBackToTheScreensDefault) {
    const QString fallback = QStringLiteral("auth_error_sign_in_generic");
    EXPECT_EQ(authErrorMessageKey(QStringLiteral("auth.network"), fallback), QStringLiteral("auth_error_network"));
    EXPECT_EQ(authErrorMessageKey(QStringLiteral("auth.email_already_registered"), fallback),
              QStringLiteral("auth_error_email_already_registered"));
    for (const std::optional<QString> &m : {std::optional<QString>(QStringLiteral("auth.generic")),
                                            std::optional<QString>(QStringLiteral("Sign in timed out. Please try again.")),
                                            std::optional<QString>()})
        EXPECT_EQ(authErrorMessageKey(m, fallback), fallback);
}

TEST(AuthUserFromBackend, ReadsOnlyTextMetadataAndTheEmailIdentity) {
    BackendUser u;
    u.id = QStringLiteral("u1");
    // The number 42 is no text, so the photo stays absent instead of becoming "42".
    u.userMetadata = Json{{"full_name", "Ann Lee"}, {"avatar_url", 42}};
    u.identities = std::vector<BackendIdentity>{{QStringLiteral("i1"), QStringLiteral("google")}};
    AuthUser a = authUserFromBackendUser(u);
    EXPECT_EQ(a.email, QString());
    EXPECT_EQ(a.displayName, QStringLiteral("Ann Lee"));
    EXPECT_FALSE(a.photoUrl);
    EXPECT_FALSE(a.emailVerified);
    EXPECT_FALSE(a.hasPassword);
    // hasPassword follows from an "email" identity: with Google alone it was false, and adding
    // this one turns it true.
    u.identities->push_back({QStringLiteral("i2"), QStringLiteral("email")});
    u.emailConfirmedAt = DateTime::nowUtc();
    a = authUserFromBackendUser(u);
    EXPECT_TRUE(a.hasPassword);
    EXPECT_TRUE(a.emailVerified);
}
