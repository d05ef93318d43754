#pragma once
// The real BackendClient: Supabase's auth, PostgREST, edge-function and realtime protocols over
// the frame's HttpClient and Qt WebSockets. See BackendClient.h for the contract.
//
// Lifetime: one per process in the program (backendClient()); tests build their own. Operations
// in flight must finish before the client is destroyed; timer-driven work (the refresh ahead of
// expiry, realtime reconnects) is guarded and stops with it.

#include "app/core/Clock.h"
#include "app/core/net/Http.h"
#include "platform/backend/BackendClient.h"
#include "platform/backend/BackendSettings.h"
#include "platform/backend/RealtimeClient.h"
#include "platform/backend/SessionStore.h"

#include <QObject>
#include <memory>

namespace brevlin {

struct BackendClientOptions {
    BackendSettings settings;
    std::shared_ptr<ProtectedStorage> storage;  // required: where the session is kept
    std::shared_ptr<Clock> clock;               // default: the system clock
    std::chrono::milliseconds requestTimeout{30'000};
    int64_t refreshAheadSeconds = 60;           // refresh this long before the token expires
    std::chrono::milliseconds refreshRetryDelay{10'000};  // after a refresh that found no network
    RealtimeOptions realtime;
};

class SupabaseClient final : public QObject, public BackendClient {
    Q_OBJECT
public:
    // A token this close to its expiry counts as expired and is refreshed before use.
    static constexpr int64_t kExpiryMarginSeconds = 30;
    // The backend answers with a user's own rows and small documents; a few thousand favourites
    // or history rows take well under 1 MiB, so a body past this is a fault, not data.
    static constexpr qint64 kMaxResponseBytes = 8 * 1024 * 1024;

    explicit SupabaseClient(BackendClientOptions options);
    ~SupabaseClient() override;

    bool isConfigured() const override { return m_options.settings.isConfigured(); }
    QUrl baseUrl() const override { return isConfigured() ? m_options.settings.baseUrl : QUrl(); }

    std::optional<BackendSession> currentSession() const override { return m_session; }
    Broadcast<AuthStateChange> &authChanges() override { return m_authChanges; }
    QCoro::Task<void> restoreSession() override;

    QCoro::Task<BackendResult<AuthAnswer>> signInWithPassword(QString email, QString password) override;
    QCoro::Task<BackendResult<AuthAnswer>> signUp(QString email, QString password,
                                                  std::optional<QString> emailRedirectTo = {}) override;
    QCoro::Task<BackendResult<QUrl>> oauthAuthorizeUrl(QString provider, QUrl redirectTo) override;
    QCoro::Task<BackendResult<BackendSession>> exchangeCodeForSession(QString authCode) override;
    QCoro::Task<BackendResult<AuthAnswer>> signInWithIdToken(QString provider, QString idToken,
                                                             std::optional<QString> nonce = {}) override;
    QCoro::Task<BackendResult<BackendUser>> fetchUser() override;
    QCoro::Task<BackendResult<BackendUser>> updateUser(UserUpdate update) override;
    QCoro::Task<BackendResult<Unit>> resetPasswordForEmail(QString email, std::optional<QString> redirectTo = {}) override;
    QCoro::Task<BackendResult<AuthAnswer>> verifyOtp(QString email, QString token, OtpType type) override;
    QCoro::Task<BackendResult<BackendSession>> refreshSession() override;
    QCoro::Task<BackendResult<Unit>> signOut() override;

    QCoro::Task<BackendResult<Json>> query(TableQuery query) override;
    // Defaults repeat the seam's, so calls on the concrete type read the same.
    QCoro::Task<BackendResult<Json>> rpc(QString name, Json params = Json::object(),
                                         std::chrono::milliseconds timeout = std::chrono::seconds(30)) override;
    QCoro::Task<BackendResult<Json>> invokeFunction(QString name, Json body = Json::object()) override;
    Subscription streamRows(RowStreamSpec spec, std::function<void(const BackendResult<Json> &)> listener) override;

private:
    struct Call {
        QByteArray method = "GET";
        QString path;          // percent-encoded, below the base URL
        QString encodedQuery;  // percent-encoded
        QList<std::pair<QByteArray, QByteArray>> headers;
        std::optional<Json> body;
        std::optional<QString> bearer;  // none: the current access token, or the anonymous key
        std::optional<std::chrono::milliseconds> timeout;
    };
    QCoro::Task<BackendResult<Json>> send(Call call);
    QCoro::Task<QString> bearerForRequest();
    DateTime now() const { return m_options.clock->now(); }

    // auth
    QCoro::Task<BackendResult<AuthAnswer>> tokenGrant(QString grantType, Json body, AuthEvent event);
    QCoro::Task<BackendResult<QString>> storeNewVerifier();
    QCoro::Task<BackendResult<BackendSession>> doRefresh(QString refreshToken);
    QCoro::Task<void> setSession(BackendSession session, AuthEvent event);
    QCoro::Task<void> dropSession();
    void publish(AuthEvent event);
    void scheduleAutoRefresh();
    QCoro::Task<void> autoRefresh();
    void logFailure(const QString &what, const BackendError &error) const;

    BackendClientOptions m_options;
    HttpClient m_http;
    SessionStore m_store;
    Broadcast<AuthStateChange> m_authChanges{true};
    std::optional<BackendSession> m_session;
    // The PKCE verifier of this run while protected storage cannot keep it; never written anywhere.
    std::optional<QString> m_heldVerifier;
    SharedTask<BackendResult<BackendSession>> m_refresh;
    std::unique_ptr<TimerHandle> m_refreshTimer;
    bool m_restoring = false;
    std::unique_ptr<RealtimeClient> m_realtime;
};

}  // namespace brevlin
