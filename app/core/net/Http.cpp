#include "app/core/net/Http.h"

#include "app/core/AppLogger.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>

namespace brevlin {

namespace {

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
    return {};
}

bool isHttpUrl(const QUrl &url) {
    const QString s = url.scheme().toLower();
    return url.isValid() && (s == "http" || s == "https") && !url.host().isEmpty();
}

QByteArray HttpResponse::header(const QByteArray &name) const {
    for (const auto &[k, v] : headers)
        if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
    return {};
}

QString HttpResponse::text() const {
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
    if (!result.isSuccess() || result.value().isSuccess()) return result;
    const auto &r = result.value();
    return HttpResult::failure(makeError(HttpErrorKind::httpStatus, r.url, QStringLiteral("HTTP %1").arg(r.status), r.status));
}

HttpClient::HttpClient() : m_manager(std::make_unique<QNetworkAccessManager>()) {
    m_manager->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
}

HttpClient::~HttpClient() = default;

QCoro::Task<HttpResult> HttpClient::get(QUrl url, std::chrono::milliseconds timeout) {
    HttpRequest r;
    r.url = std::move(url);
    r.timeout = timeout;
    co_return co_await send(std::move(r));
}

QCoro::Task<HttpResult> HttpClient::send(HttpRequest request) {
    if (!isHttpUrl(request.url))
        co_return HttpResult::failure(makeError(HttpErrorKind::badUrl, request.url, QStringLiteral("Only http and https URLs are allowed")));
    if (request.cancellation && request.cancellation->isCancelled())
        co_return HttpResult::failure(makeError(HttpErrorKind::cancelled, request.url, QStringLiteral("Request cancelled")));

    QNetworkRequest nr(request.url);
    nr.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                    request.redirects == RedirectPolicy::none ? QNetworkRequest::ManualRedirectPolicy
                                                              : QNetworkRequest::UserVerifiedRedirectPolicy);
    nr.setMaximumRedirectsAllowed(request.maxRedirects);
    // The body cap below bounds memory; Qt's own ratio check would refuse honest large gzip bodies.
    nr.setDecompressedSafetyCheckThreshold(-1);
    for (const auto &[k, v] : request.headers) nr.setRawHeader(k, v);

    QPointer<QNetworkReply> reply =
        m_manager->sendCustomRequest(nr, request.method, request.body.isEmpty() && request.method == "GET" ? QByteArray() : request.body);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owner(reply.data(), [](QNetworkReply *r) {
        if (r) r->deleteLater();
    });

    struct Flags {
        std::optional<HttpError> abortReason;
        QByteArray body;
    };
    auto flags = std::make_shared<Flags>();
    const QUrl originalUrl = request.url;

    auto abortWith = [reply, flags](HttpError e) {
        if (!flags->abortReason) flags->abortReason = std::move(e);
        if (reply && reply->isRunning()) reply->abort();
    };

    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply, [=] {
        abortWith(makeError(HttpErrorKind::timeout, originalUrl,
                            QStringLiteral("Request timed out after %1 ms").arg(request.timeout.count())));
    });
    deadline.start(request.timeout);

    Subscription cancelSub;
    if (request.cancellation)
        cancelSub = request.cancellation->onCancel(
            [=] { abortWith(makeError(HttpErrorKind::cancelled, originalUrl, QStringLiteral("Request cancelled"))); });

    const auto policy = request.redirects;
    QObject::connect(reply, &QNetworkReply::redirected, reply, [=](const QUrl &target) {
        const QUrl from = reply->url();
        if (!isHttpUrl(target)) {
            abortWith(makeError(HttpErrorKind::badUrl, originalUrl, QStringLiteral("Redirect to a non-http URL refused")));
            return;
        }
        if (policy == RedirectPolicy::noLessSafe && from.scheme().toLower() == "https" && target.scheme().toLower() == "http") {
            abortWith(makeError(HttpErrorKind::badUrl, originalUrl, QStringLiteral("Redirect from https to http refused")));
            return;
        }
        emit reply->redirectAllowed();
    });

    const qint64 cap = request.maxBodyBytes;
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [=] {
        bool ok = false;
        const qint64 declared = reply->rawHeader("Content-Length").toLongLong(&ok);
        if (cap < 0 || !ok || declared <= cap) return;
        HttpError e = makeError(HttpErrorKind::tooLarge, originalUrl, QStringLiteral("Response announces %1 bytes, over %2").arg(declared).arg(cap));
        e.declaredLength = declared;
        e.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        abortWith(std::move(e));
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [=] {
        if (reply->isOpen()) flags->body += reply->readAll();
        if (cap >= 0 && flags->body.size() > cap) {
            HttpError e = makeError(HttpErrorKind::tooLarge, originalUrl, QStringLiteral("Response is over %1 bytes").arg(cap));
            e.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            abortWith(std::move(e));
        }
    });

    if (reply->isRunning()) co_await qCoro(reply.data()).waitForFinished();
    if (!reply) co_return HttpResult::failure(makeError(HttpErrorKind::cancelled, originalUrl, QStringLiteral("Request cancelled")));
    if (reply->isOpen()) flags->body += reply->readAll();

    if (flags->abortReason) co_return HttpResult::failure(*flags->abortReason);
    if (cap >= 0 && flags->body.size() > cap)
        co_return HttpResult::failure(makeError(HttpErrorKind::tooLarge, originalUrl, QStringLiteral("Response is over %1 bytes").arg(cap)));

    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const auto err = reply->error();
    // An HTTP error status is a response, not a transport failure.
    if (err != QNetworkReply::NoError && !statusAttr.isValid()) {
        QString what = reply->errorString();
        if (err == QNetworkReply::TooManyRedirectsError) what = QStringLiteral("Too many redirects");
        co_return HttpResult::failure(makeError(classify(err), originalUrl, what));
    }
    if (err == QNetworkReply::SslHandshakeFailedError)
        co_return HttpResult::failure(makeError(HttpErrorKind::tls, originalUrl, reply->errorString()));

    const int status = statusAttr.toInt();
    if (status >= 300 && status < 400 && policy != RedirectPolicy::none) {
        const QUrl target = reply->url().resolved(QUrl::fromEncoded(reply->rawHeader("Location")));
        if (!reply->rawHeader("Location").isEmpty() && !isHttpUrl(target))
            co_return HttpResult::failure(makeError(HttpErrorKind::badUrl, originalUrl, QStringLiteral("Redirect to a non-http URL refused")));
    }
    // A connection that closed before the declared length arrived is a cut body, not a response.
    bool lengthOk = false;
    const qint64 declared = reply->rawHeader("Content-Length").toLongLong(&lengthOk);
    if (lengthOk && reply->rawHeader("Content-Encoding").isEmpty() && flags->body.size() < declared)
        co_return HttpResult::failure(makeError(HttpErrorKind::badBody, originalUrl, QStringLiteral("Connection closed before the whole body arrived")));

    HttpResponse response;
    response.status = status;
    response.url = reply->url();
    response.headers = reply->rawHeaderPairs();
    response.body = std::move(flags->body);
    co_return HttpResult::success(std::move(response));
}

}  // namespace brevlin
