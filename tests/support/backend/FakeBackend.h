#pragma once
// An in-memory stand-in for the program's Supabase project, on 127.0.0.1 with a port chosen at
// start: the auth endpoints ("/auth/v1"), PostgREST tables and remote procedures ("/rest/v1"),
// edge functions ("/functions/v1") and realtime over WebSocket ("/realtime/v1/websocket") on the
// same port.
//
// It enforces what a real deployment enforces:
// - a request without the anonymous key ("apikey" header, or query parameter for the socket) is
//   refused with 401;
// - rows of an owned table (owner column "user_id" unless said otherwise) are visible and
//   writable only by the user of the bearer token, whatever the request's filters say; a row
//   written with another owner is refused with code "42501";
// - an expired or unknown access token gets 401; the token of a signed-out session still works
//   on the tables and the socket until it expires, only the auth endpoints refuse it;
// - a change event of an insert or update goes to the channels whose binding matches and whose
//   user may see the row; a delete goes to every channel bound to the table, carrying only the
//   table's primary-key columns of the old row;
// - a channel's change feed starts after its join and reports so in a "system" message; until
//   then it delivers nothing.
//
// Tests seed users and rows, expire tokens, fail or delay the next request, drop the realtime
// connections, and put their own handlers in place of any remote procedure or edge function
// (the named ones of the program have simple defaults; see FakeBackendDefaults.cpp).

#include "app/core/Json.h"
#include "tests/support/LocalHttpServer.h"

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace brevlin::test {

class FakeBackend;

// One call of a remote procedure or edge function, as a handler sees it.
struct FakeCall {
    QString name;
    Json body;                      // the JSON arguments or body
    std::optional<QString> userId;  // the bearer token's user; none for the anonymous key
    FakeBackend &backend;
};

struct FakeReply {
    int status = 200;
    Json body = Json::object();
    static FakeReply ok(Json body) { return FakeReply{200, std::move(body)}; }
    static FakeReply error(int status, QString message, QString code = {});
};

using FakeHandler = std::function<FakeReply(const FakeCall &)>;

struct FakeUserSpec {
    QString email;
    QString password;
    bool confirmed = true;
    Json metadata = Json::object();
    QStringList providers = {QStringLiteral("email")};
};

struct FakeTokens {
    QString accessToken;
    QString refreshToken;
};

class FakeBackend : public QObject {
    Q_OBJECT
public:
    explicit FakeBackend(QString anonKey = QStringLiteral("anon-key-fake-8c1f27d94b"));
    ~FakeBackend() override;

    QUrl url() const;  // http://127.0.0.1:<port>
    const QString &anonKey() const { return m_anonKey; }

    // ---- users and sessions ----
    QString addUser(FakeUserSpec spec);  // the new user's id
    std::optional<Json> user(const QString &userId) const;
    std::optional<QString> userIdByEmail(const QString &email) const;
    FakeTokens issueSession(const QString &userId);
    void expireAccessToken(const QString &accessToken);
    void expireAccessTokensOf(const QString &userId);
    void revokeRefreshTokensOf(const QString &userId);
    void setAccessTokenLifetime(int seconds) { m_tokenLifetime = seconds; }
    // Off (the default), sign-ups wait for an e-mailed confirmation and an address already
    // registered gets a stand-in user without identities; on, they sign in at once and an address
    // already registered is refused.
    void setAutoConfirmSignUps(bool on) { m_autoConfirm = on; }
    // The code the last e-mail to the address carried (recovery, the confirmation of a sign-up
    // that waits for one, or an account deletion's; "/verify" with the type "signup" confirms the
    // address).
    QString lastEmailedCode(const QString &email) const { return m_emailedCodes.value(email.toLower()); }
    // Called with the address, the kind ("signup", "recovery" or "deletion") and the code of every
    // e-mail.
    void setMailObserver(std::function<void(QString, QString, QString)> observer) { m_mailObserver = std::move(observer); }
    // An authorization code for the OAuth/PKCE exchange, bound to the challenge of the URL.
    QString issueAuthCode(const QString &userId, const QString &codeChallenge);
    // Lets "/authorize" act as the provider: it signs the user in at once and redirects the
    // browser to redirect_to with a code for the request's challenge.
    void setOAuthUser(const QString &userId) { m_oauthUser = userId; }
    // An ID token that signs in the user; with an expected nonce, the grant must send a raw nonce
    // whose SHA-256 hex equals it.
    void registerIdToken(const QString &idToken, const QString &userId, const QString &hashedNonce = {});

    // ---- tables ----
    // Tables without an owner column are readable by everyone and writable by no client.
    void setOwnerColumn(const QString &table, const QString &column);
    void setPublicTable(const QString &table);
    void setPrimaryKey(const QString &table, QStringList columns) { m_primaryKeys[table] = std::move(columns); }  // default "id"
    Json seedRow(const QString &table, Json row);  // fills id and times like the database
    Json rows(const QString &table) const;         // every row, whatever the owner
    // Writes through the same path as a client of `userId` (notifies realtime).
    void writeRow(const QString &table, Json row);
    void deleteRows(const QString &table, const std::function<bool(const Json &)> &which);

    // ---- procedures and functions ----
    void setRpc(const QString &name, FakeHandler handler) { m_rpcs[name] = std::move(handler); }
    // The handler in place for a procedure (to wrap or restore it); none when there is none.
    FakeHandler rpc(const QString &name) const {
        const auto it = m_rpcs.find(name);
        return it == m_rpcs.end() ? FakeHandler() : it->second;
    }
    void setFunction(const QString &name, FakeHandler handler) { m_functions[name] = std::move(handler); }

    // ---- faults ----
    // The next request whose path starts with the prefix is answered with the status and body.
    void failNext(int status, Json body = Json::object(), QString pathPrefix = {});
    // The next matching request is answered after the delay (its work is done at once).
    void delayNext(int ms, QString pathPrefix = {});
    // The next matching request gets no answer: its connection is closed.
    void dropNext(QString pathPrefix = {});
    void dropRealtime();
    void setHeartbeatReplies(bool on) { m_heartbeatReplies = on; }
    // A table left out of the realtime publication: joins on it succeed but their change feed
    // reports an error and delivers nothing.
    void setPublished(const QString &table, bool published);
    // While held, joined channels wait for their change feed; releasing starts the waiting ones.
    void holdChangeFeeds(bool hold);

    // ---- observation ----
    const QList<HttpRequestSeen> &requests() const { return m_http.requests(); }
    int requestCount(const QString &pathPrefix) const;
    void clearRequests() { m_http.clearRequests(); }
    int realtimeConnectionCount() const { return int(m_sockets.size()); }
    int joinCount() const { return m_joins; }
    // Access tokens the realtime channels joined or switched with, in order.
    const QStringList &realtimeTokens() const { return m_realtimeTokens; }

    // For handlers: the current time as the database writes it.
    static QString nowIso();
    static QString newId();
    bool isVisibleTo(const QString &table, const Json &row, const std::optional<QString> &userId) const;

private:
    struct Identity {
        enum Kind { missingKey, anon, user, expired, invalid } kind = anon;
        QString userId;
        QString accessToken;
        bool sessionEnded = false;  // signed out: the token is still good until it expires
    };
    struct AccessToken {
        QString userId;
        QString sessionId;
        bool expired = false;
    };
    struct RefreshToken {
        QString userId;
        QString sessionId;
    };
    struct Fault {
        QString prefix;
        int status = 0;
        Json body;
        int delayMs = 0;
        bool drop = false;
    };
    struct Policy {
        QString ownerColumn;  // empty: a public, read-only table
        QString ownerTable;   // the row's owner is that of the row of ownerTable named by ownerColumn
    };
    struct Binding {
        int id = 0;
        QString event;  // "*", "INSERT", "UPDATE" or "DELETE"
        QString table;
        QString filterColumn;
        QString filterValue;
    };
    struct ChannelSub {
        QString topic;
        Json joinRef;
        std::vector<Binding> bindings;
        QString feedError;  // why the change feed cannot start; empty when it can
        std::optional<QString> userId;
        bool feedStarted = false;
        bool live = false;
    };
    struct SocketState {
        QWebSocket *socket = nullptr;
        bool arrays = false;  // protocol 2.0.0: [join_ref, ref, topic, event, payload]
        std::vector<ChannelSub> channels;
    };

    HttpReply handle(const HttpRequestSeen &request);
    Identity identify(const HttpRequestSeen &request) const;
    Identity identifyToken(const QString &token) const;
    HttpReply handleAuth(const HttpRequestSeen &request, const QString &path, const Identity &who);
    HttpReply handleRest(const HttpRequestSeen &request, const QString &table, const Identity &who);
    HttpReply handleRpc(const HttpRequestSeen &request, const QString &name, const Identity &who);
    HttpReply handleFunction(const HttpRequestSeen &request, const QString &name, const Identity &who);
    FakeTokens issueTokens(const QString &userId, const QString &sessionId);
    Json sessionJson(const QString &userId, QString sessionId = {});
    Json standInUserJson(const QString &email) const;
    void endSessions(const std::function<bool(const AccessToken &)> &which);
    Json userJson(const QString &userId) const;
    Policy policy(const QString &table) const;
    std::optional<QString> ownerOf(const QString &table, const Json &row) const;
    void notify(const QString &table, const QString &type, const Json &record, const Json &old);
    void installDefaults();

    // realtime
    void onSocketUpgrade(QTcpSocket *socket);
    void onNewSocket();
    void onSocketMessage(QWebSocket *socket, const QString &text);
    void sendTo(const SocketState &socket, const Json &joinRef, const Json &ref, const QString &topic,
                const QString &event, Json payload);
    void startFeed(const SocketState &socket, ChannelSub &channel);
    QStringList primaryKey(const QString &table) const;
    // The row as the service answers it: the table's own columns only.
    static Json ownColumns(const QString &table, const Json &row);


    QString m_anonKey;
    LocalHttpServer m_http;
    QWebSocketServer m_wsServer;
    std::map<QString, Json> m_users;       // id -> user record (with "password")
    std::map<QString, AccessToken> m_accessTokens;
    std::map<QString, RefreshToken> m_refreshTokens;
    std::set<QString> m_endedSessions;
    std::map<QString, std::pair<QString, QString>> m_authCodes;  // code -> (user, challenge)
    std::map<QString, std::pair<QString, QString>> m_idTokens;   // id token -> (user, hashed nonce)
    QMap<QString, QString> m_emailedCodes;
    std::function<void(QString, QString, QString)> m_mailObserver;
    // E-mails `code` (a new one when empty) and returns it.
    QString mail(const QString &email, const QString &kind, QString code = {});
    std::map<QString, std::vector<Json>> m_tables;
    std::map<QString, Policy> m_policies;
    std::map<QString, QStringList> m_primaryKeys;
    QStringList m_unpublished;
    std::map<QString, FakeHandler> m_rpcs;
    std::map<QString, FakeHandler> m_functions;
    std::vector<Fault> m_faults;
    std::vector<SocketState> m_sockets;
    QStringList m_realtimeTokens;
    std::optional<QString> m_oauthUser;
    int m_tokenLifetime = 3600;
    int m_joins = 0;
    int m_nextPostgresId = 0;
    bool m_autoConfirm = false;
    bool m_heartbeatReplies = true;
    bool m_holdFeeds = false;
};

}  // namespace brevlin::test
