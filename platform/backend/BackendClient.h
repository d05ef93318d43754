#pragma once
// The program's client of its cloud backend (a Supabase project): authentication ("/auth/v1"),
// tables and remote procedures ("/rest/v1"), realtime table streams ("/realtime/v1") and edge
// functions ("/functions/v1"). This header is the seam; SupabaseClient is the implementation
// over the frame's HTTP helper and Qt WebSockets, and tests run it against the fake backend in
// tests/support/backend.
//
// Threads: UI thread only. Every operation is a coroutine that never throws; failures are
// BackendError values (kind, HTTP status, the backend's code and message).
//
// Identity of a request: every request carries the header "apikey" with the project's public
// anonymous key and "Authorization: Bearer <access token>" of the current session, or the
// anonymous key while nobody is signed in. A token that expires within 30 s is refreshed before
// the request goes out.
//
// Session: kept in protected storage, never in a file; restored by restoreSession() at start and
// refreshed before it expires. Concurrent refreshes share one request. A refresh that the auth
// server refuses (a 4xx other than 429) ends the session (event signedOut); one that finds no
// network keeps it and tries again later.
//
// Auth events: authChanges() replays the latest change to a new listener first, then every later
// one: initialSession (once restoreSession() is done, with the restored session or none),
// signedIn (password, sign-up with a session, code exchange, ID token), tokenRefreshed,
// userUpdated (updateUser), passwordRecovery (verifyOtp of type recovery), signedOut.
//
// Without an API host or anonymous key in the settings, every call fails at once with kind
// notConfigured and nothing is sent; restoreSession() still completes.

#include "app/core/Async.h"
#include "app/core/Json.h"
#include "platform/backend/BackendTypes.h"
#include "platform/backend/TableQuery.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

namespace brevlin {

enum class OtpType { recovery, signup, email, magiclink, emailChange };
BREVLIN_ENUM_NAMES(OtpType, "OtpType", "recovery", "signup", "email", "magiclink", "email_change");

// The fields of a user update; absent fields are left as they are.
struct UserUpdate {
    std::optional<QString> password;
    std::optional<QString> email;
    std::optional<Json> data;  // merged into the user metadata
};

// The rows of one table that match one equality filter, kept current by realtime.
struct RowStreamSpec {
    QString table;
    QStringList primaryKey = {QStringLiteral("id")};
    QString filterColumn;  // empty: every row the user may see
    QString filterValue;
};

class BackendClient {
public:
    virtual ~BackendClient() = default;

    virtual bool isConfigured() const = 0;
    // The API host's base address; empty when no backend is configured.
    virtual QUrl baseUrl() const = 0;

    // ---- authentication ------------------------------------------------------------------------
    virtual std::optional<BackendSession> currentSession() const = 0;
    std::optional<BackendUser> currentUser() const {
        const auto s = currentSession();
        return s ? std::optional<BackendUser>(s->user) : std::nullopt;
    }
    virtual Broadcast<AuthStateChange> &authChanges() = 0;

    // Reads the stored session (refreshing it when it has expired), then publishes initialSession.
    virtual QCoro::Task<void> restoreSession() = 0;

    virtual QCoro::Task<BackendResult<AuthAnswer>> signInWithPassword(QString email, QString password) = 0;
    // The answer has no session while the backend waits for the address to be confirmed.
    virtual QCoro::Task<BackendResult<AuthAnswer>> signUp(QString email, QString password,
                                                          std::optional<QString> emailRedirectTo = {}) = 0;
    // The provider's authorize URL with a PKCE S256 challenge; the verifier is kept in protected
    // storage until exchangeCodeForSession (in memory for this run when that storage fails).
    virtual QCoro::Task<BackendResult<QUrl>> oauthAuthorizeUrl(QString provider, QUrl redirectTo) = 0;
    virtual QCoro::Task<BackendResult<BackendSession>> exchangeCodeForSession(QString authCode) = 0;
    virtual QCoro::Task<BackendResult<AuthAnswer>> signInWithIdToken(QString provider, QString idToken,
                                                                     std::optional<QString> nonce = {}) = 0;
    // The user of the current access token, asked of the auth server.
    virtual QCoro::Task<BackendResult<BackendUser>> fetchUser() = 0;
    virtual QCoro::Task<BackendResult<BackendUser>> updateUser(UserUpdate update) = 0;
    // Sends the recovery e-mail with its code (and a PKCE challenge).
    virtual QCoro::Task<BackendResult<Unit>> resetPasswordForEmail(QString email,
                                                                   std::optional<QString> redirectTo = {}) = 0;
    virtual QCoro::Task<BackendResult<AuthAnswer>> verifyOtp(QString email, QString token, OtpType type) = 0;
    virtual QCoro::Task<BackendResult<BackendSession>> refreshSession() = 0;
    // Local scope: drops this device's session at once (event signedOut), then asks the server to
    // revoke it; 401, 403 and 404 from the server count as already revoked.
    virtual QCoro::Task<BackendResult<Unit>> signOut() = 0;

    // ---- data ----------------------------------------------------------------------------------
    virtual QCoro::Task<BackendResult<Json>> query(TableQuery query) = 0;
    virtual QCoro::Task<BackendResult<Json>> rpc(QString name, Json params = Json::object(),
                                                 std::chrono::milliseconds timeout = std::chrono::seconds(30)) = 0;
    // A status outside 2xx is an api error carrying that status; no answer is status 0.
    virtual QCoro::Task<BackendResult<Json>> invokeFunction(QString name, Json body = Json::object()) = 0;

    // Calls the listener with the full list of matching rows (a JSON array) once the stream is
    // live, and again after every change; errors (the first read refused, a join refused) come as
    // failures and the stream keeps trying. A dropped connection is reconnected with backoff and
    // the stream resubscribes and reads the list again. Destroying the Subscription ends it.
    [[nodiscard]] virtual Subscription streamRows(RowStreamSpec spec,
                                                  std::function<void(const BackendResult<Json> &)> listener) = 0;
};

}  // namespace brevlin
