/*
 * Sends one request through the HttpClient and turns the outcome into either the body bytes or an
 * HttpError, most of them with a message made from the label. The time limit and the byte cap
 * travel inside the request; nothing is measured here.
 */
#include "app/library/epg/DownloadService.h"

namespace brevlin {

QCoro::Task<DownloadResult> DownloadService::downloadWithTimeout(QUrl url, qint64 byteLimit, QString label, RequestHeaders headers) {
    HttpRequest request;
    request.url = std::move(url);
    request.headers = std::move(headers);
    request.timeout = m_timeLimit;
    request.maxBodyBytes = byteLimit;
    // No member is read after the wait below, so the service may be destroyed while the request
    // runs.
    auto client = m_client;  // the request outlives nothing but this frame's copy
    HttpResult result = co_await client->send(std::move(request));

    auto fail = [&](HttpError e, QString message) {
        e.message = std::move(message);
        return DownloadResult::failure(std::move(e));
    };
    if (result.isFailure()) {
        const HttpError &e = result.failure();
        // A refused status is reported as such even when its (error page) body is also too long.
        if (e.kind == HttpErrorKind::tooLarge && e.status != 0 && e.status != 200)
            co_return fail(HttpError{{}, HttpErrorKind::httpStatus, e.status}, label + QStringLiteral(" fetch failed (%1)").arg(e.status));
        switch (e.kind) {
        case HttpErrorKind::timeout:
            co_return fail(e, label + QStringLiteral(" download timed out"));
        case HttpErrorKind::tooLarge:
            // A negative declaredLength means no length was announced, so the cap is named
            // instead: for "EPG", 70000000 gives "EPG too large (70000000 bytes)", and -1 gives
            // "EPG too large (over 62914560 bytes)".
            co_return fail(e, e.declaredLength >= 0 ? label + QStringLiteral(" too large (%1 bytes)").arg(e.declaredLength)
                                                    : label + QStringLiteral(" too large (over %1 bytes)").arg(byteLimit));
        default:
            co_return DownloadResult::failure(e);
        }
    }
    HttpResponse response = std::move(result).value();
    // Other success codes, such as 204 or 206, fail here too.
    if (response.status != 200) {
        HttpError e{{}, HttpErrorKind::httpStatus, response.status};
        co_return fail(e, label + QStringLiteral(" fetch failed (%1)").arg(response.status));
    }
    co_return DownloadResult::success(std::move(response.body));
}

}  // namespace brevlin
