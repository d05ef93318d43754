/*
 * Sends HTTP requests as coroutines that end in a result value, with redirects, limits and
 * inflation handled here. send() checks the request, fixes one deadline and one body cap in an
 * Exchange, then loops over exchangeOnce(), which makes one request and follows nothing. Inside
 * exchangeOnce() the reply's signals, the deadline timer and the cancellation share one Transfer;
 * the first reason to abort is stored there and read once the reply has finished.
 */
#include "app/core/net/Http.h"

#include "app/core/AppLogger.h"
#include "app/core/Gzip.h"

#include <QCoro/QCoroNetworkReply>
#include <QDeadlineTimer>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>

namespace brevlin {

namespace {

// The URL passes redactUrl(), loses its user info and then passes redactSecrets() before it enters
// the message, so errors that name a URL should be built here.
HttpError makeError(HttpErrorKind kind, const QUrl &url, const QString &what, int status = 0) {
    const QString shown = redactSecrets(redactUrl(url).toString(QUrl::RemoveUserInfo));
    return HttpError{{what + QStringLiteral(" (") + shown + ')'}, kind, status};
}

HttpErrorKind classify(QNetworkReply::NetworkError e) {
    switch (e) {
    case QNetworkReply::HostNotFoundError:
        return HttpErrorKind::dns;
    case QNetworkReply::TimeoutError:
        return HttpErrorKind::timeout;
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::UnknownNetworkError:
        return e == QNetworkReply::SslHandshakeFailedError ? HttpErrorKind::tls : HttpErrorKind::connection;
    // Aborts made by exchangeOnce() carry their own reason and return before this mapping is
    // asked.
    case QNetworkReply::OperationCanceledError:
        return HttpErrorKind::cancelled;
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
        return HttpErrorKind::badUrl;
    case QNetworkReply::ProtocolFailure:
        return HttpErrorKind::badBody;
    default:
        return HttpErrorKind::connection;
    }
}

}  // namespace

QString toName(HttpErrorKind kind) {
    switch (kind) {
    case HttpErrorKind::timeout: return QStringLiteral("timeout");
    case HttpErrorKind::dns: return QStringLiteral("dns");
    case HttpErrorKind::connection: return QStringLiteral("connection");
    case HttpErrorKind::tls: return QStringLiteral("tls");
    case HttpErrorKind::httpStatus: return QStringLiteral("httpStatus");
    case HttpErrorKind::cancelled: return QStringLiteral("cancelled");
    case HttpErrorKind::badBody: return QStringLiteral("badBody");
    case HttpErrorKind::badUrl: return QStringLiteral("badUrl");
    case HttpErrorKind::tooLarge: return QStringLiteral("tooLarge");
    }
    // The switch has no default, so a compiler can warn about a kind added without a name; a value
    // outside the enum gives an empty string.
    return {};
}

bool isHttpUrl(const QUrl &url) {
    const QString s = url.scheme().toLower();
    return url.isValid() && (s == "http" || s == "https") && !url.host().isEmpty();
}

QByteArray HttpResponse::header(const QByteArray &name) const {
    // When a header is repeated, the first one in the list wins.
    for (const auto &[k, v] : headers)
        if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
    return {};
}

QString HttpResponse::text() const {
    // Quotes are optional and the name ends at a quote, semicolon or space: charset="iso-8859-1";
    // gives iso-8859-1.
    static const QRegularExpression charsetRe(QStringLiteral(R"(charset\s*=\s*["']?([^"';\s]+))"),
                                              QRegularExpression::CaseInsensitiveOption);
    const auto m = charsetRe.match(QString::fromLatin1(header("Content-Type")));
    if (m.hasMatch()) {
        QStringDecoder decoder(m.captured(1).toLatin1().constData());
        if (decoder.isValid()) return decoder.decode(body);
    }
    return QString::fromUtf8(body);
}

HttpResult requireSuccess(HttpResult result) {
    // Failures and 2xx responses pass through unchanged. A 404 becomes a failure with the text
    // "HTTP 404" and status 404, and its body and headers are dropped.
    if (!result.isSuccess() || result.value().isSuccess()) return result;
    const auto &r = result.value();
    return HttpResult::failure(makeError(HttpErrorKind::httpStatus, r.url, QStringLiteral("HTTP %1").arg(r.status), r.status));
}

HttpClient::HttpClient() : m_manager(std::make_unique<QNetworkAccessManager>()) {
    // Redirects are followed in send(), hop by hop; Qt's own following is never used.
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

HttpClient::~HttpClient() = default;

QCoro::Task<HttpResult> HttpClient::get(QUrl url, std::chrono::milliseconds timeout) {
    HttpRequest r;
    r.url = std::move(url);
    r.timeout = timeout;
    co_return co_await send(std::move(r));
}

namespace {

// What Qt holds for one reply before we read it; our reads keep it drained.
constexpr qint64 kReadBufferBytes = 65536;

// CR and LF would end the header line and let the rest pass as headers of its own; NUL cuts it.
bool fitsOnOneLine(const QByteArray &text) {
    return !text.contains('\r') && !text.contains('\n') && !text.contains('\0');
}

// With any other encoding, or none, the body is kept as it was received.
bool isInflatedEncoding(QByteArray encoding) {
    encoding = encoding.trimmed().toLower();
    return encoding == "gzip" || encoding == "x-gzip" || encoding == "deflate";
}

// No body follows these, whatever Content-Length says.
bool hasNoBody(const QByteArray &method, int status) {
    return method == "HEAD" || status == 204 || status == 304 || (status >= 100 && status < 200);
}

// Default ports are filled in first, so an https URL without a port matches one with port 443,
// while http and https on the same host differ.
bool sameOrigin(const QUrl &a, const QUrl &b) {
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(a.scheme() == "https" ? 443 : 80) == b.port(b.scheme() == "https" ? 443 : 80);
}

bool isFollowedRedirect(int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

// What every hop of one send() shares: the caller's URL (errors name it), one deadline, the cap.
struct Exchange {
    QUrl originalUrl;
    QDeadlineTimer deadline;
    qint64 timeoutMs = 0;
    qint64 cap = 0;
    std::optional<Cancellation> cancellation;

    HttpError timedOut() const {
        return makeError(HttpErrorKind::timeout, originalUrl, QStringLiteral("Request timed out after %1 ms").arg(timeoutMs));
    }
    HttpError cancelled() const { return makeError(HttpErrorKind::cancelled, originalUrl, QStringLiteral("Request cancelled")); }
};

// One request and its response, no redirect followed.
QCoro::Task<HttpResult> exchangeOnce(QNetworkAccessManager &manager, HttpRequest hop, Exchange ex) {
    // Checked for each hop, because a cancel or the deadline can fall between two hops; no request
    // is started then.
    if (ex.cancellation && ex.cancellation->isCancelled()) co_return HttpResult::failure(ex.cancelled());
    if (ex.deadline.hasExpired()) co_return HttpResult::failure(ex.timedOut());

    QNetworkRequest nr(hop.url);
    nr.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Asking for gzip ourselves turns Qt's inflation off, which would inflate a whole body on its
    // own thread before the cap or the deadline could stop it; below it is inflated as it arrives.
    nr.setRawHeader("Accept-Encoding", "gzip");
    // Set after Accept-Encoding, so a caller's header of that name replaces it. setRawHeader()
    // overwrites, so of a repeated name only the last value is sent.
    for (const auto &[k, v] : hop.headers) nr.setRawHeader(k, v);

    QPointer<QNetworkReply> reply =
        manager.sendCustomRequest(nr, hop.method, hop.body.isEmpty() && hop.method == "GET" ? QByteArray() : hop.body);
    // deleteLater() rather than delete, because this coroutine can be resumed from one of the
    // reply's own signals, while Qt is still working with the object.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owner(reply.data(), [](QNetworkReply *r) {
        if (r) r->deleteLater();
    });
    reply->setReadBufferSize(kReadBufferBytes);

    struct Transfer {
        std::optional<HttpError> abortReason;
        QByteArray body;
        qint64 receivedBytes = 0;  // as they came over the wire, before inflation
        bool encodingKnown = false;
        std::unique_ptr<GzipInflater> inflater;
    };
    // Shared, because the signal handlers hold it too. The keep callback takes a plain pointer
    // instead: the inflater inside the Transfer holds that callback, and a shared_ptr there would
    // form a cycle that is never freed.
    auto transfer = std::make_shared<Transfer>();
    const QUrl originalUrl = ex.originalUrl;
    const qint64 cap = ex.cap;
    const QByteArray method = hop.method;

    auto abortWith = [reply, transfer](HttpError e) {
        // The first reason stays, whatever fires later. It must be stored before abort(), which
        // can emit finished() before it returns and so resume the code that reads it.
        if (!transfer->abortReason) transfer->abortReason = std::move(e);
        if (reply && reply->isRunning()) reply->abort();
    };
    // Every piece of the body passes here, inflated or not: the cap and the deadline hold for
    // what is kept, however little arrived. The inflater that calls it lives in the transfer.
    auto keep = [t = transfer.get(), reply, ex](QByteArrayView piece) {
        // With a cap of 100 and 90 bytes kept, a piece of 10 fits exactly; a piece of 20 is
        // refused whole, with none of it appended.
        if (t->body.size() + piece.size() > ex.cap) {
            HttpError e = makeError(HttpErrorKind::tooLarge, ex.originalUrl, QStringLiteral("Response is over %1 bytes").arg(ex.cap));
            e.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // The throw leaves the inflater in the middle of a chunk, so the rest is not inflated;
            // readArrived catches it and aborts.
            throw e;
        }
        if (ex.deadline.hasExpired()) throw ex.timedOut();
        t->body.append(piece.data(), piece.size());
    };
    auto readArrived = [reply, transfer, abortWith, keep, originalUrl] {
        // This runs on every readyRead and once more after the reply finishes, so it must do
        // nothing once a reason to abort is set or the device is closed.
        if (transfer->abortReason || !reply || !reply->isOpen()) return;
        const QByteArray chunk = reply->readAll();
        if (chunk.isEmpty()) return;
        transfer->receivedBytes += chunk.size();
        try {
            // Decided once, at the first bytes, when the headers are in. A response without a body
            // gets no inflater, so a HEAD answer that names gzip is not taken for a broken stream.
            if (!transfer->encodingKnown) {
                transfer->encodingKnown = true;
                if (isInflatedEncoding(reply->rawHeader("Content-Encoding"))) transfer->inflater = std::make_unique<GzipInflater>(keep);
            }
            if (transfer->inflater)
                transfer->inflater->feed(chunk);
            else
                keep(chunk);
        } catch (const HttpError &e) {
            abortWith(e);
        } catch (const FormatError &e) {
            abortWith(makeError(HttpErrorKind::badBody, originalUrl, QString::fromStdString(e.what())));
        }
    };

    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply, [abortWith, ex] { abortWith(ex.timedOut()); });
    // Rounded up: 1.2 ms left starts a 2 ms timer, where 1 ms would end the request early. The
    // timer matters when nothing arrives; arriving data is also checked against the deadline in
    // keep.
    deadline.start(std::chrono::ceil<std::chrono::milliseconds>(ex.deadline.remainingTimeAsDuration()));

    // Declared outside the if, so that the subscription lasts as long as the exchange.
    Subscription cancelSub;
    if (ex.cancellation) cancelSub = ex.cancellation->onCancel([abortWith, ex] { abortWith(ex.cancelled()); });

    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, abortWith, originalUrl, cap, method] {
        // A missing or unreadable length lets the transfer go on, with keep holding the cap. For
        // gzip this is the compressed length: with a cap of 100, a declared 80 passes here and can
        // still exceed the cap once inflated.
        bool ok = false;
        const qint64 declared = reply->rawHeader("Content-Length").toLongLong(&ok);
        if (!ok || declared <= cap) return;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (hasNoBody(method, status)) return;
        HttpError e = makeError(HttpErrorKind::tooLarge, originalUrl, QStringLiteral("Response announces %1 bytes, over %2").arg(declared).arg(cap));
        e.declaredLength = declared;
        e.status = status;
        abortWith(std::move(e));
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, readArrived);

    if (reply->isRunning()) co_await qCoro(reply.data()).waitForFinished();
    if (!reply) co_return HttpResult::failure(ex.cancelled());
    // Takes what was still buffered at the finish. It may itself set an abort reason, so it has to
    // come before the next check.
    readArrived();

    // Read before the reply's own error: after abort() Qt reports a cancelled operation, which
    // would hide a timeout or an oversized body.
    if (transfer->abortReason) co_return HttpResult::failure(*transfer->abortReason);

    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const auto err = reply->error();
    // An HTTP error status is a response, not a transport failure.
    if (err != QNetworkReply::NoError && !statusAttr.isValid())
        co_return HttpResult::failure(makeError(classify(err), originalUrl, reply->errorString()));
    // A failed handshake stays a failure even if a status is present, a case the check above lets
    // through.
    if (err == QNetworkReply::SslHandshakeFailedError)
        co_return HttpResult::failure(makeError(HttpErrorKind::tls, originalUrl, reply->errorString()));

    const int status = statusAttr.toInt();
    // A connection that closed before the declared length arrived is a cut body, not a response.
    bool lengthOk = false;
    const qint64 declared = reply->rawHeader("Content-Length").toLongLong(&lengthOk);
    // Compares bytes from the wire, as Content-Length counts the compressed body: 600 received of
    // 1000 declared is cut, even if they inflated to 5000.
    if (lengthOk && !hasNoBody(method, status) && transfer->receivedBytes < declared)
        co_return HttpResult::failure(makeError(HttpErrorKind::badBody, originalUrl, QStringLiteral("Connection closed before the whole body arrived")));
    if (transfer->inflater) {
        try {
            // Whether the compressed stream is complete can be judged only now that no more chunks
            // will come.
            transfer->inflater->finish();
        } catch (const FormatError &e) {
            co_return HttpResult::failure(makeError(HttpErrorKind::badBody, originalUrl, QString::fromStdString(e.what())));
        }
    }

    HttpResponse response;
    response.status = status;
    // The address of this hop, so after redirects the response names the final URL, while errors
    // name the caller's.
    response.url = hop.url;
    response.headers = reply->rawHeaderPairs();
    response.body = std::move(transfer->body);
    co_return HttpResult::success(std::move(response));
}

}  // namespace

QCoro::Task<HttpResult> HttpClient::send(HttpRequest request) {
    if (!isHttpUrl(request.url))
        co_return HttpResult::failure(makeError(HttpErrorKind::badUrl, request.url, QStringLiteral("Only http and https URLs are allowed")));
    // An empty method or header name is refused as well, with the same message.
    bool oneLine = fitsOnOneLine(request.method) && !request.method.isEmpty();
    for (const auto &[k, v] : request.headers) oneLine = oneLine && !k.isEmpty() && fitsOnOneLine(k) && fitsOnOneLine(v);
    if (!oneLine)
        co_return HttpResult::failure(makeError(HttpErrorKind::badUrl, request.url, QStringLiteral("Header with a line break refused")));

    Exchange ex;
    ex.originalUrl = request.url;
    // The clock starts here and is not restarted for a redirect: with 30 s allowed, a first hop of
    // 20 s leaves 10 s for the others.
    ex.deadline = QDeadlineTimer(request.timeout);
    ex.timeoutMs = request.timeout.count();
    // Any negative value selects the default; 0 is a real cap that admits only an empty body.
    ex.cap = request.maxBodyBytes < 0 ? kDefaultMaxBodyBytes : request.maxBodyBytes;
    ex.cancellation = request.cancellation;
    auto refused = [&ex](const QString &why) { return HttpResult::failure(makeError(HttpErrorKind::badUrl, ex.originalUrl, why)); };

    // Redirects rewrite this copy, while the policy and the redirect limit are read from the
    // untouched request.
    HttpRequest hop = request;
    for (int redirects = 0;; ++redirects) {
        HttpResult result = co_await exchangeOnce(*m_manager, hop, ex);
        if (!result || request.redirects == RedirectPolicy::none || !isFollowedRedirect(result.value().status)) co_return result;
        const QByteArray location = result.value().header("Location");
        // A redirect status without a target cannot be followed and is returned as an ordinary
        // response.
        if (location.isEmpty()) co_return result;

        // Location may be relative and is resolved against the current hop, not the first URL:
        // from /a/b, "c" leads to /a/c.
        const QUrl to = hop.url.resolved(QUrl::fromEncoded(location));
        if (!isHttpUrl(to)) co_return refused(QStringLiteral("Redirect to a non-http URL refused"));
        if (request.redirects == RedirectPolicy::noLessSafe && hop.url.scheme().toLower() == "https" && to.scheme().toLower() == "http")
            co_return refused(QStringLiteral("Redirect from https to http refused"));
        // Counts the redirects already followed: with a limit of 5, the sixth finds 5 >= 5 and
        // fails, after six requests. A refused target is reported first, even at the limit.
        if (redirects >= request.maxRedirects)
            co_return HttpResult::failure(makeError(HttpErrorKind::connection, ex.originalUrl, QStringLiteral("Too many redirects")));

        const int status = result.value().status;
        // As browsers do: a 303, and a 301 or 302 after a POST, go on as a GET without the body.
        if (status == 303 || ((status == 301 || status == 302) && hop.method == "POST")) {
            // HEAD stays HEAD, since a GET would fetch a body nobody asked for. A 307 or 308, or a
            // 301 after a PUT, skips this block and repeats method and body.
            if (hop.method != "HEAD") hop.method = "GET";
            hop.body.clear();
            // Both headers describe the body that was just dropped.
            hop.headers.removeIf([](const auto &h) {
                return h.first.compare("Content-Type", Qt::CaseInsensitive) == 0 || h.first.compare("Content-Length", Qt::CaseInsensitive) == 0;
            });
        }
        // Credentials are meant for the origin they were given to, not for whoever it sends us on to.
        if (!sameOrigin(hop.url, to)) {
            // Removed from the copy that later hops reuse, so a chain that returns to the first
            // origin does not get them back.
            hop.headers.removeIf([](const auto &h) {
                return h.first.compare("Authorization", Qt::CaseInsensitive) == 0 || h.first.compare("Cookie", Qt::CaseInsensitive) == 0 ||
                       h.first.compare("Proxy-Authorization", Qt::CaseInsensitive) == 0;
            });
        }
        // Changed last, because resolving the target, the https check and the origin check all
        // need the previous address.
        hop.url = to;
    }
}

}  // namespace brevlin
