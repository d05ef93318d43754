/*
 * Turns table queries, remote procedures, edge functions and the auth calls into HTTP requests
 * through one function, send(). It picks the bearer token, refreshing one that is about to expire,
 * adds the key headers and maps the answer to JSON or a BackendError. Row streams go to the
 * realtime client instead, which exists only when the settings are configured and reads the
 * current token through a callback. The session and the options are shared with the auth methods.
 */
#include "platform/backend/SupabaseClient.h"

#include "app/core/AppLogger.h"

#include <QUrl>

namespace brevlin {

namespace {

const QString kTag = QStringLiteral("SupabaseClient");

using Header = std::pair<QByteArray, QByteArray>;

QString pct(const QString &text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

// The backend's error answer: GoTrue ({"code": 400, "error_code": "...", "msg": "..."}, or the
// older {"error": "...", "error_description": "..."}), PostgREST ({"code": "42501", "message",
// "details", "hint"}) and edge functions (any body).
BackendError errorFromResponse(const HttpResponse &response) {
    // The first non-empty text becomes the message. {"error": "invalid_grant",
    // "error_description": "Bad login"} gives the message "Bad login" and the code
    // "invalid_grant", while {"error": "boom"} alone gives the message "boom" and no code. A body
    // that is not a JSON object leaves just the status.
    BackendError e;
    e.kind = BackendErrorKind::api;
    e.status = response.status;
    const auto json = parseJson(response.body);
    if (json && json->is_object()) {
        for (const char *key : {"msg", "message", "error_description", "error"}) {
            e.message = jsonString(*json, key);
            if (!e.message.isEmpty()) break;
        }
        e.code = jsonString(*json, "error_code");
        if (e.code.isEmpty()) e.code = jsonString(*json, "code");
        if (e.code.isEmpty() && json->contains("error_description")) e.code = jsonString(*json, "error");
        e.details = jsonString(*json, "details");
    }
    if (e.message.isEmpty()) e.message = QStringLiteral("The backend answered with status %1").arg(response.status);
    return e;
}

// Reads a successful answer. An empty body, as after a write that returns no rows, becomes JSON
// null. Text that does not parse is handed on as a JSON string, unless the server declared it as
// JSON, which makes it a failure.
BackendResult<Json> decodeBody(const HttpResponse &response) {
    if (response.body.trimmed().isEmpty()) return BackendResult<Json>::success(Json(nullptr));
    if (auto json = parseJson(response.body)) return BackendResult<Json>::success(std::move(*json));
    if (response.header("Content-Type").contains("json"))
        return BackendResult<Json>::failure(BackendError::badReply(QStringLiteral("The backend's answer is not JSON")));
    return BackendResult<Json>::success(Json(toStd(response.text())));
}

}  // namespace

// m_store is built from m_options, which is declared before it and so already filled. The clock is
// defaulted before the configuration check because now() dereferences it in either case. Without a
// configuration m_realtime stays null, which the code using it tests for.
SupabaseClient::SupabaseClient(BackendClientOptions options)
    : m_options(std::move(options)), m_store(m_options.storage) {
    if (!m_options.clock) m_options.clock = systemClock();
    if (!isConfigured()) return;
    QUrl socketUrl = m_options.settings.realtimeUrl();
    socketUrl.setQuery(QStringLiteral("apikey=") + pct(m_options.settings.anonKey) + QStringLiteral("&vsn=1.0.0"));
    m_realtime = std::make_unique<RealtimeClient>(
        socketUrl, m_options.settings.anonKey,
        [this] { return m_session ? m_session->accessToken : m_options.settings.anonKey; },
        [this](TableQuery q) { return query(std::move(q)); }, m_options.realtime);
}

// Members are destroyed in reverse order of declaration, so m_realtime goes first, while the
// session and options its callbacks read still exist.
SupabaseClient::~SupabaseClient() = default;

// Chooses the token for requests that name none: the session's, or the anonymous key when signed
// out. The session is tested again after the refresh because a refused refresh token drops it
// during the wait.
QCoro::Task<QString> SupabaseClient::bearerForRequest() {
    // Copies on purpose: QCoro's co_return moves from any non-const lvalue, members included.
    QString anonKey = m_options.settings.anonKey;
    if (!m_session) co_return anonKey;
    if (m_session->expiresWithin(now(), kExpiryMarginSeconds)) {
        const auto refreshed = co_await refreshSession();
        if (refreshed) co_return refreshed.value().accessToken;
        // A refresh that found no network leaves the old token: the server decides.
        if (!m_session) co_return anonKey;
    }
    QString token = m_session->accessToken;
    co_return token;
}

// Sends one call and reports failures as results. A transport failure has the kind network and
// status 0; an answer with an error status has the kind api and the server's own status.
QCoro::Task<BackendResult<Json>> SupabaseClient::send(Call call) {
    if (!isConfigured()) co_return BackendResult<Json>::failure(BackendError::notConfigured());
    // Not a conditional expression: g++ 12 mishandles co_await inside one.
    QString bearer;
    if (call.bearer)
        bearer = *call.bearer;
    else
        bearer = co_await bearerForRequest();

    HttpRequest request;
    request.method = call.method;
    request.url = m_options.settings.endpoint(call.path);
    if (!call.encodedQuery.isEmpty()) request.url.setQuery(call.encodedQuery, QUrl::TolerantMode);
    request.timeout = call.timeout.value_or(m_options.requestTimeout);
    // Redirects are not followed, so the key and the bearer token are not carried on to another
    // address.
    request.redirects = RedirectPolicy::none;
    request.maxBodyBytes = kMaxResponseBytes;
    request.headers.append(Header("apikey", m_options.settings.anonKey.toUtf8()));
    request.headers.append(Header("Authorization", "Bearer " + bearer.toUtf8()));
    bool hasContentType = false;
    for (const auto &h : call.headers) {
        // A caller's own Content-Type, in whatever letter case, suppresses the default below; a
        // TableQuery with a body brings one, and the header would otherwise be sent twice.
        hasContentType = hasContentType || h.first.compare("Content-Type", Qt::CaseInsensitive) == 0;
        request.headers.append(h);
    }
    if (call.body) {
        request.body = toJsonBytes(*call.body);
        if (!hasContentType) request.headers.append(Header("Content-Type", "application/json"));
    }

    const HttpResult result = co_await m_http.send(std::move(request));
    if (!result) {
        const auto &e = result.failure();
        co_return BackendResult<Json>::failure(BackendError{{e.message}, BackendErrorKind::network, 0, {}, {}});
    }
    const HttpResponse &response = result.value();
    if (!response.isSuccess()) co_return BackendResult<Json>::failure(errorFromResponse(response));
    co_return decodeBody(response);
}

// Translates the query description into a call. The shape is checked here so that callers
// expecting rows can iterate over the value; a single-row query yields an object and a write
// without returned rows may yield null, so both are exempt.
QCoro::Task<BackendResult<Json>> SupabaseClient::query(TableQuery q) {
    Call call;
    call.method = q.httpMethod();
    call.path = q.path();
    call.encodedQuery = q.encodedQuery();
    call.headers = q.headers();
    if (const QByteArray body = q.body(); !body.isEmpty()) call.body = parseJson(body);
    auto result = co_await send(std::move(call));
    if (result && q.returnsRows() && !q.isSingle() && !result.value().is_array())
        co_return BackendResult<Json>::failure(BackendError::badReply(QStringLiteral("The table answer is not a list of rows")));
    co_return result;
}

// The name is escaped as one path segment, so "a/b" becomes "a%2Fb". Null parameters are sent as
// an empty object.
QCoro::Task<BackendResult<Json>> SupabaseClient::rpc(QString name, Json params, std::chrono::milliseconds timeout) {
    Call call;
    call.method = "POST";
    call.path = QStringLiteral("/rest/v1/rpc/") + pct(name);
    call.headers = {Header("Accept", "application/json")};
    call.body = params.is_null() ? Json::object() : std::move(params);
    call.timeout = timeout;
    co_return co_await send(std::move(call));
}

QCoro::Task<BackendResult<Json>> SupabaseClient::invokeFunction(QString name, Json body) {
    Call call;
    call.method = "POST";
    call.path = QStringLiteral("/functions/v1/") + pct(name);
    call.body = std::move(body);
    co_return co_await send(std::move(call));
}

Subscription SupabaseClient::streamRows(RowStreamSpec spec, std::function<void(const BackendResult<Json> &)> listener) {
    // The listener is called before this function returns, so it must be ready by then; the
    // subscription handed back is empty.
    if (!m_realtime) {
        listener(BackendResult<Json>::failure(BackendError::notConfigured()));
        return {};
    }
    return m_realtime->streamRows(std::move(spec), std::move(listener));
}

void SupabaseClient::logFailure(const QString &what, const BackendError &error) const {
    logError(what + QStringLiteral(" failed: ") + error.describe(), kTag);
}

}  // namespace brevlin
