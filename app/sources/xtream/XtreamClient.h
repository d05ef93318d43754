#pragma once
// The client of one Xtream Codes account, and the registry that keeps one per account.
//
// Layers: XtreamCode is the public surface: it turns each operation's input into an action and
// its parameters; XtreamRequester builds action URLs, runs the GET through the program's
// HttpClient and reads the body with the action's lenient reader. Bodies of 131072 bytes or more
// are read on a worker thread; each action's body has a cap (XtreamLimits.h). Every failure is a
// SourceError value; nothing is thrown to callers.
//
// Time limits and giving up: each call takes CallOptions. The limit is the HTTP deadline, so a
// call that runs past it is aborted, not left running; a Cancellation aborts it the same way
// (a closed screen). Everything else runs on the UI thread; the registry and clients live for
// the process.

#include "app/core/AppLogger.h"
#include "app/core/Async.h"
#include "app/core/Result.h"
#include "app/core/net/Http.h"
#include "app/core/net/SourceError.h"
#include "app/records/ContentRecords.h"
#include "app/sources/xtream/LenientJson.h"
#include "app/sources/xtream/XtreamLimits.h"
#include "app/sources/xtream/XtreamModels.h"
#include "app/sources/xtream/XtreamUrls.h"

#include <QHash>
#include <chrono>
#include <memory>

namespace brevlin {

// The one failure of the client's operations: the sources' SourceError. Its message is the text
// form of what failed; for a failure the client raises itself that is "RequestException(<message>)".
using XtreamClientException = SourceError;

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

// A failure the client raises itself, in its text form "RequestException(<message>)".
inline SourceError requestException(const QString &message, std::optional<HttpErrorKind> kind = std::nullopt, int status = 0) {
    return SourceError::of(QStringLiteral("RequestException(") + message + ')', kind, status);
}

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
    QCoro::Task<SourceResult<QByteArray>> fetchXtream(QUrl url, CallOptions options, qint64 maxBodyBytes);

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
        -> QCoro::Task<SourceResult<decltype(std::invoke_result_t<Read, QByteArray>::value)>> {
        using T = decltype(std::invoke_result_t<Read, QByteArray>::value);
        auto body = co_await fetchXtream(std::move(url), std::move(options), maxBodyBytes);
        if (!body) co_return SourceResult<T>::failure(body.failure());
        auto parsed = co_await parseXtreamBody(std::move(body).value(), read);
        co_return SourceResult<T>::success(std::move(parsed.value));  // warnings are not reported
    }

private:
    HttpClient m_http;
    QString m_origin;
    QueryItems m_credentials;
};

// ---- public surface ------------------------------------------------------------------------------

class XtreamCode {
public:
    explicit XtreamCode(std::unique_ptr<XtreamRequester> requester) : m_requester(std::move(requester)) {}
    XtreamRequester &requester() { return *m_requester; }

    QCoro::Task<SourceResult<XtreamGeneralInformation>> loadServerInformation(CallOptions o = {kAccountInfoTimeout});
    // The six catalogue lists fail (badBody, "FormatException: <action> answered no JSON list: ..")
    // when the body gives no item and was no JSON list (an HTML page, a document that is no JSON,
    // a text, null), so that nobody takes it for an empty list; "[]" is an empty list.
    QCoro::Task<SourceResult<QList<XtreamCategory>>> loadLiveCategories(CallOptions o = {});
    QCoro::Task<SourceResult<QList<XtreamCategory>>> loadVodCategories(CallOptions o = {});
    QCoro::Task<SourceResult<QList<XtreamCategory>>> loadSeriesCategories(CallOptions o = {});
    // The three item lists, read into the library's records item by item (on the worker for a
    // large body): what the catalogue sync stores.
    QCoro::Task<SourceResult<QList<LiveStream>>> loadLiveStreams(std::optional<XtreamCategory> c = {}, CallOptions o = {});
    QCoro::Task<SourceResult<QList<Movie>>> loadVodStreams(std::optional<XtreamCategory> c = {}, CallOptions o = {});
    QCoro::Task<SourceResult<QList<Series>>> loadSeries(std::optional<XtreamCategory> c = {}, CallOptions o = {});
    // An item without the id the request needs fails with a RequestException before any request.
    QCoro::Task<SourceResult<XtreamSeriesInfo>> loadSeriesInfo(XtreamSeriesItem item, CallOptions o = {kAccountInfoTimeout});
    QCoro::Task<SourceResult<XtreamShortEpg>> loadShortEpg(XtreamLiveStreamItem item, CallOptions o = {kGuideTimeout});
    QCoro::Task<SourceResult<XtreamEpgTable>> loadEpgTable(XtreamLiveStreamItem item, CallOptions o = {kGuideTimeout});

private:
    QCoro::Task<SourceResult<QList<XtreamCategory>>> requestCategories(QString action, CallOptions o);

    std::unique_ptr<XtreamRequester> m_requester;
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
