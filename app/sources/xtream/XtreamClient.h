#pragma once
// The client of one Xtream Codes account, and the registry that keeps one per account.
//
// Layers: XtreamCode is the public surface; XtreamAdapter turns every failure into an
// XtreamClientException (a failure value; nothing is thrown to callers); XtreamRequester builds
// action URLs, runs the GET through the program's HttpClient and reads the body with the action's
// lenient reader. Bodies of 131072 bytes or more are read on a worker thread; each action's
// body has a cap (XtreamLimits.h).
//
// Time limits and giving up: each call takes CallOptions. The limit is the HTTP deadline, so a
// call that runs past it is aborted, not left running; a Cancellation aborts it the same way
// (a closed screen). Everything else runs on the UI thread; the registry and clients live for
// the process.

#include "app/core/AppLogger.h"
#include "app/core/Async.h"
#include "app/core/Result.h"
#include "app/core/net/Http.h"
#include "app/records/ContentRecords.h"
#include "app/sources/xtream/LenientJson.h"
#include "app/sources/xtream/XtreamLimits.h"
#include "app/sources/xtream/XtreamModels.h"
#include "app/sources/xtream/XtreamUrls.h"

#include <QHash>
#include <chrono>
#include <memory>

namespace brevlin {

// The one failure of the client's operations. `message` is the text form of what failed (for a
// request failure "RequestException(<message>)"); `kind` and `status` say what happened on the
// wire when a transport or status failure was the cause, so callers classify without reading text.
struct XtreamClientException : Failure {
    std::optional<HttpErrorKind> kind;
    int status = 0;
    bool operator==(const XtreamClientException &) const = default;
};

template <typename T>
using XtreamResult = Result<T, XtreamClientException>;

// The caller's limits of one call: 60 s for a catalogue list, 20 s for account and series
// information, 10 s each for the short EPG and the data table.
struct CallOptions {
    std::chrono::milliseconds timeout{60'000};
    std::optional<Cancellation> cancellation;
};
inline constexpr std::chrono::milliseconds kCatalogueListTimeout{60'000};
inline constexpr std::chrono::milliseconds kAccountInfoTimeout{20'000};
inline constexpr std::chrono::milliseconds kGuideTimeout{10'000};

// ---- request layer ------------------------------------------------------------------------------

// A request-level failure: "RequestException(<message>)" in text form, or the HTTP helper's error.
struct RequestFailure {
    QString text;
    std::optional<HttpErrorKind> kind;
    int status = 0;
    static RequestFailure requestException(const QString &message) {
        return {QStringLiteral("RequestException(") + message + ')', std::nullopt, 0};
    }
};
template <typename T>
using RequestResult = Result<T, RequestFailure>;

// Whether worker threads can take parsing work; tried once per process.
QCoro::Task<bool> probeBackgroundParsing();

class XtreamRequester {
public:
    XtreamRequester(QString origin, QString username, QString password);

    // The API address: origin/player_api.php?username=..&password=.. (both form-encoded).
    QUrl apiUrl() const;
    // The API address with "action" and the extra parameters after the credentials; an extra
    // parameter already present keeps its place and takes the new value.
    QUrl xtreamActionUrl(const QString &action, const QueryItems &extra = {}) const;

    // GET; a 200 body that is valid UTF-8, else the failure ("Request to <redacted URL> failed
    // with status code <n>." for other statuses, the HTTP helper's error otherwise, tooLarge for
    // a body over `maxBodyBytes`).
    QCoro::Task<RequestResult<QByteArray>> fetchXtream(QUrl url, CallOptions options, qint64 maxBodyBytes);

    // Reads the body with `read(QByteArray) -> ParseResult<T>`, on a worker for large bodies.
    template <typename Read>
    static auto parseXtreamBody(QByteArray body, Read read, qint64 threshold = 131072)
        -> QCoro::Task<std::invoke_result_t<Read, QByteArray>> {
        bool inWorker = false;
        if (body.size() >= threshold) inWorker = co_await probeBackgroundParsing();
        if (!inWorker) co_return read(std::move(body));
        // A named job: passing a capturing lambda temporary to a coroutine trips a GCC 12
        // double destruction of the by-value parameter.
        auto job = [body = std::move(body), read]() mutable { return read(std::move(body)); };
        auto parsed = co_await runInWorker(std::move(job));
        co_return parsed;
    }

    template <typename Read>
    auto executeXtreamRequest(QUrl url, Read read, CallOptions options, qint64 maxBodyBytes)
        -> QCoro::Task<RequestResult<decltype(std::invoke_result_t<Read, QByteArray>::value)>> {
        using T = decltype(std::invoke_result_t<Read, QByteArray>::value);
        auto body = co_await fetchXtream(std::move(url), std::move(options), maxBodyBytes);
        if (!body) co_return RequestResult<T>::failure(body.failure());
        auto parsed = co_await parseXtreamBody(std::move(body).value(), read);
        co_return RequestResult<T>::success(std::move(parsed.value));  // warnings are not reported
    }

private:
    HttpClient m_http;
    QString m_origin;
    QueryItems m_credentials;
};

// ---- adapter and public surface -----------------------------------------------------------------

class XtreamAdapter {
public:
    explicit XtreamAdapter(std::unique_ptr<XtreamRequester> requester) : m_requester(std::move(requester)) {}
    XtreamRequester &requester() { return *m_requester; }

    QCoro::Task<XtreamResult<XtreamGeneralInformation>> fetchXtreamAccountInfo(CallOptions o);
    QCoro::Task<XtreamResult<QList<XtreamCategory>>> requestCategories(QString action, CallOptions o);
    QCoro::Task<XtreamResult<QList<XtreamLiveStreamItem>>> loadLiveStreams(std::optional<XtreamCategory> c, CallOptions o);
    QCoro::Task<XtreamResult<QList<XtreamVodItem>>> loadVodStreams(std::optional<XtreamCategory> c, CallOptions o);
    QCoro::Task<XtreamResult<QList<XtreamSeriesItem>>> loadSeries(std::optional<XtreamCategory> c, CallOptions o);
    QCoro::Task<XtreamResult<QList<LiveStream>>> loadLiveStreamRecords(std::optional<XtreamCategory> c, CallOptions o);
    QCoro::Task<XtreamResult<QList<Movie>>> loadMovieRecords(std::optional<XtreamCategory> c, CallOptions o);
    QCoro::Task<XtreamResult<QList<Series>>> loadSeriesRecords(std::optional<XtreamCategory> c, CallOptions o);
    QCoro::Task<XtreamResult<XtreamSeriesInfo>> loadSeriesInfo(XtreamSeriesItem item, CallOptions o);
    QCoro::Task<XtreamResult<XtreamShortEpg>> loadShortEpg(XtreamLiveStreamItem item, CallOptions o);
    QCoro::Task<XtreamResult<XtreamEpgTable>> loadEpgTable(XtreamLiveStreamItem item, CallOptions o);

private:
    std::unique_ptr<XtreamRequester> m_requester;
};

class XtreamCode {
public:
    explicit XtreamCode(std::unique_ptr<XtreamAdapter> adapter) : m_adapter(std::move(adapter)) {}
    XtreamAdapter &adapter() { return *m_adapter; }

    QCoro::Task<XtreamResult<XtreamGeneralInformation>> loadServerInformation(CallOptions o = {kAccountInfoTimeout});
    QCoro::Task<XtreamResult<QList<XtreamCategory>>> loadLiveCategories(CallOptions o = {});
    QCoro::Task<XtreamResult<QList<XtreamCategory>>> loadVodCategories(CallOptions o = {});
    QCoro::Task<XtreamResult<QList<XtreamCategory>>> loadSeriesCategories(CallOptions o = {});
    QCoro::Task<XtreamResult<QList<XtreamLiveStreamItem>>> loadLiveStreams(std::optional<XtreamCategory> c = {}, CallOptions o = {});
    QCoro::Task<XtreamResult<QList<XtreamVodItem>>> loadVodStreams(std::optional<XtreamCategory> c = {}, CallOptions o = {});
    QCoro::Task<XtreamResult<QList<XtreamSeriesItem>>> loadSeries(std::optional<XtreamCategory> c = {}, CallOptions o = {});
    // The three item lists already converted into the library's records, read and converted
    // item by item on the worker: what the catalogue sync uses.
    QCoro::Task<XtreamResult<QList<LiveStream>>> loadLiveStreamRecords(std::optional<XtreamCategory> c = {}, CallOptions o = {});
    QCoro::Task<XtreamResult<QList<Movie>>> loadMovieRecords(std::optional<XtreamCategory> c = {}, CallOptions o = {});
    QCoro::Task<XtreamResult<QList<Series>>> loadSeriesRecords(std::optional<XtreamCategory> c = {}, CallOptions o = {});
    QCoro::Task<XtreamResult<XtreamSeriesInfo>> loadSeriesInfo(XtreamSeriesItem item, CallOptions o = {kAccountInfoTimeout});
    QCoro::Task<XtreamResult<XtreamShortEpg>> loadShortEpg(XtreamLiveStreamItem item, CallOptions o = {kGuideTimeout});
    QCoro::Task<XtreamResult<XtreamEpgTable>> loadEpgTable(XtreamLiveStreamItem item, CallOptions o = {kGuideTimeout});

private:
    std::unique_ptr<XtreamAdapter> m_adapter;
};

// A new client with its own HTTP client.
std::shared_ptr<XtreamCode> createXtreamClient(const QString &username, const QString &password, const ServerAddress &address);

class XtreamClientRegistry {
public:
    using Factory = std::function<std::shared_ptr<XtreamCode>(const QString &username, const QString &password, const ServerAddress &)>;
    explicit XtreamClientRegistry(const AppLogger &logger = appLogger(), Factory factory = createXtreamClient)
        : m_logger(logger), m_factory(std::move(factory)) {}

    // The account's client, created on first use; entries are never removed. A server URL that
    // does not parse logs "❌ XtreamCode initialization failed: <error>" and fails; nothing is kept.
    Result<std::shared_ptr<XtreamCode>> getXtreamClient(const AccountCredentials &credentials);
    qsizetype size() const { return m_clients.size(); }

private:
    const AppLogger &m_logger;
    Factory m_factory;
    QHash<QString, std::shared_ptr<XtreamCode>> m_clients;
};

}  // namespace brevlin
