/*
 * Races HEAD requests to the backend and resolves on the first response. The requests are started
 * without being awaited and meet in a shared record of the answer and the number still open.
 */
#include "app/frame/connectivity/ReachabilityProbe.h"

namespace brevlin {

QList<QUrl> ReachabilityProbe::backendTargets(const QUrl &base) {
    if (base.isEmpty()) return {};
    QString root = base.toString();
    while (root.endsWith(QLatin1Char('/'))) root.chop(1);
    return {QUrl(root + QStringLiteral("/auth/v1/health")), QUrl(root + QStringLiteral("/rest/v1/"))};
}

QCoro::Task<bool> ReachabilityProbe::check() {
    // With no requests nothing would complete the race, and the wait below would never end.
    if (m_targets.isEmpty()) co_return true;
    if (!m_client) m_client = std::make_shared<HttpClient>();

    struct Race {
        Completion done;
        bool answer = false;
        int outstanding = 0;
    };
    // Shared because slower requests still write to it after check() has returned.
    auto race = std::make_shared<Race>();
    race->outstanding = int(m_targets.size());
    // Captures nothing: parameters are kept in the coroutine frame, whereas captures would die
    // with the lambda.
    auto probeOne = [](std::shared_ptr<HttpClient> client, HttpRequest request, std::shared_ptr<Race> race) -> QCoro::Task<void> {
        const HttpResult result = co_await client->send(std::move(request));
        // A success does not lower the count: with two targets, one success and one failure leave
        // it at 1, so only failures throughout reach 0.
        if (result.isSuccess()) {
            race->answer = true;
            race->done.complete();
        } else if (--race->outstanding == 0) {
            race->done.complete();
        }
    };
    for (const QUrl &target : m_targets) {
        HttpRequest request;
        request.method = "HEAD";
        request.url = target;
        request.timeout = m_timeout;
        request.redirects = RedirectPolicy::none;
        probeOne(m_client, std::move(request), race);
    }
    co_await race->done;
    co_return race->answer;
}

}  // namespace brevlin
