#pragma once
// The one HTTP helper that every client of the program uses (IPTV sources, downloads, backend).
//
// - Only http and https URLs are accepted, for the request and for every redirect hop.
// - A method, header name or header value with CR, LF or NUL in it is refused before anything is
//   sent (kind badUrl: the request cannot be sent as asked), whatever the caller cleaned.
// - A total deadline covers connect, redirects and the whole body, inflation included; when it
//   passes the request is aborted and the error kind is timeout. A Cancellation aborts the request
//   the same way (kind cancelled) when the caller gives up.
// - Redirects (301, 302, 303, 307, 308) follow the request's policy, hop by hop, by this helper
//   rather than Qt (default: at most 5 hops, never from https to http). A refused hop is kind
//   badUrl and is never requested; one hop more than allowed is a failure "Too many redirects"
//   (kind connection). A 303, and a 301 or 302 after a POST, go on as a GET without the body; the
//   request's headers go with every hop, except Authorization, Cookie and Proxy-Authorization,
//   which are dropped once a hop leaves the origin they were given to.
// - TLS errors are never ignored (kind tls).
// - The body cap (maxBodyBytes, or kDefaultMaxBodyBytes when the caller sets none) bounds the
//   body as the caller gets it. Requests ask for gzip; a gzip or deflate body is inflated here as
//   it arrives and the transfer ends the moment the inflated bytes pass the cap (kind tooLarge),
//   so memory stays within the cap plus a read buffer. A response that announces a longer
//   Content-Length is refused before its body is read (declaredLength set). A body cut short of
//   its Content-Length, or broken gzip, is kind badBody; HEAD, 1xx, 204 and 304 need no body.
// - Any HTTP status is a response; callers that want statuses outside 2xx as errors call
//   requireSuccess(). Error messages never carry credentials: they are built from redactUrl().
//
// Everything runs on the UI thread; send() is a coroutine that never throws.

#include "app/core/Async.h"
#include "app/core/Result.h"

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>
#include <chrono>
#include <memory>

namespace brevlin {

enum class HttpErrorKind { timeout, dns, connection, tls, httpStatus, cancelled, badBody, badUrl, tooLarge };

struct HttpError : Failure {
    HttpErrorKind kind = HttpErrorKind::connection;
    int status = 0;  // the HTTP status for httpStatus, and for tooLarge once the headers arrived; else 0
    qint64 declaredLength = -1;  // tooLarge before the body: the length the response announced
    bool operator==(const HttpError &) const = default;
};
QString toName(HttpErrorKind kind);

enum class RedirectPolicy {
    none,         // a 3xx is returned as the response
    noLessSafe,   // follow, but never from https to http
    anyHttp,      // follow between http and https in both directions
};

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    std::chrono::milliseconds timeout{30'000};
    RedirectPolicy redirects = RedirectPolicy::noLessSafe;
    int maxRedirects = 5;
    qint64 maxBodyBytes = -1;  // -1: HttpClient::kDefaultMaxBodyBytes
    std::optional<Cancellation> cancellation;

    HttpRequest withHeader(QByteArray name, QByteArray value) const {
        HttpRequest r = *this;
        r.headers.append({std::move(name), std::move(value)});
        return r;
    }
};

struct HttpResponse {
    int status = 0;
    QUrl url;  // after redirects
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    bool isSuccess() const { return status >= 200 && status < 300; }
    QByteArray header(const QByteArray &name) const;  // case-insensitive; empty when absent
    // The body decoded with the charset that Content-Type declares (UTF-8 when none or unknown).
    QString text() const;
};

using HttpResult = Result<HttpResponse, HttpError>;

// A status outside 2xx becomes an HttpError of kind httpStatus.
HttpResult requireSuccess(HttpResult result);

class HttpClient {
public:
    // For callers that name no cap: room for the largest catalogue lists a panel sends in one
    // answer (tens of MiB for big panels) many times over, while a runaway body still ends well
    // short of exhausting memory. Callers that know their answers set their own, smaller cap.
    static constexpr qint64 kDefaultMaxBodyBytes = 256LL * 1024 * 1024;

    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    QCoro::Task<HttpResult> send(HttpRequest request);
    QCoro::Task<HttpResult> get(QUrl url, std::chrono::milliseconds timeout = std::chrono::milliseconds{30'000});

    QNetworkAccessManager &manager() { return *m_manager; }

private:
    std::unique_ptr<QNetworkAccessManager> m_manager;
};

bool isHttpUrl(const QUrl &url);

}  // namespace brevlin
