/*
 * Asks the source clients whether a login works and how its line stands, and turns their answers
 * into results for the account flows. Resolving an endpoint decides between portal and Xtream from
 * the shape of the input, since no source type is known yet. The server information goes by the
 * type stored in the credentials, which the first step has set for portals and panels. Failures
 * carry either a message key or a labelled text whose detail went through redaction.
 */
#include "app/library/accounts/AccountSourceChecks.h"

#include "app/core/Async.h"
#include "app/library/epg/PlaylistSource.h"
#include "app/sources/stalker/PortalAddress.h"
#include "app/sources/stalker/StalkerPortalClient.h"
#include "app/sources/xtream/XtreamClient.h"
#include "app/sources/xtream/XtreamConversions.h"

namespace brevlin {

namespace {

const QString kUnreachable = QStringLiteral("error_endpoint_unreachable");
const QString kInactive = QStringLiteral("error_endpoint_inactive");
const QString kExpiredOn = QStringLiteral("error_endpoint_expired_on");

// Only the detail is redacted; the label is fixed text. A failed playlist load reads "Playlist
// unreachable: " followed by the redacted error.
Failure labelled(const QString &label, const QString &error) { return Failure{label + QStringLiteral(": ") + redactSecrets(error)}; }

}  // namespace

SourceClientChecks::SourceClientChecks(Clients clients, std::shared_ptr<const AppLogger> logger, std::shared_ptr<Clock> clock)
    : m_clients(std::move(clients)), m_logger(std::move(logger)), m_clock(std::move(clock)) {}

QCoro::Task<Result<AccountCredentials>> SourceClientChecks::resolveEndpoint(QString password, QString serverUrl,
                                                                            bool requireActiveLine, QString username) {
    // Arguments are named locals: GCC 12 destroys temporaries inside a co_await expression twice.
    const QString user = username.trimmed();
    const QString pass = password.trimmed();
    const QString url = serverUrl.trimmed();
    const QString mac = user.toUpper();
    // All three conditions are needed to take the portal path: a MAC address with a password, or
    // with an address that is not a portal's, is probed as an Xtream login. The MAC is tested in
    // upper case, so typed lower-case letters pass too.
    if (pass.isEmpty() && isMacAddress(mac) && isPortalUrl(serverUrl)) {
        // The discovered endpoint serves only as proof that the portal answers. The credentials
        // keep the trimmed address as typed, the upper-case MAC as username and an empty password.
        const auto endpoint = co_await m_clients.portals->discoverPortalEndpoint(url, mac);
        if (!endpoint) co_return resultFailure(kUnreachable);
        co_return Result<AccountCredentials>::success(
            AccountCredentials{mac, QString(), url, AccountSourceType::stalker});
    }
    const ResolvedEndpoint resolved =
        co_await m_clients.prober->probeXtreamEndpoints(serverUrl, user, pass);
    if (!resolved.endpoint) {
        m_logger->logError(QStringLiteral("Endpoint resolution failed for \"") + serverUrl + QStringLiteral("\" (reachedPanel=") +
                               (resolved.reachedPanel ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(")"),
                           kTag);
        // An address that gives no candidate is the form's own input error, not a dead panel.
        co_return resultFailure(endpointErrorKey(resolved));
    }
    // Callers that do not require an active line get working credentials even for an expired one.
    if (requireActiveLine && isLineInactive(resolved, m_clock->now())) {
        // A line that ran out says when; an expiry at the epoch is a panel's "none".
        if (resolved.expiry && resolved.expiry->microsSinceEpoch() > 0 && !resolved.expiry->isAfter(m_clock->now()))
            co_return resultFailure(kExpiredOn + QLatin1Char(' ') + resolved.expiry->toIso());
        co_return resultFailure(kInactive);
    }
    // Unlike the portal path, this stores the address the prober settled on, not the typed one.
    co_return Result<AccountCredentials>::success(
        AccountCredentials{user, pass, *resolved.endpoint, AccountSourceType::xtream});
}

QCoro::Task<Result<ServerInfo>> SourceClientChecks::accountServerInfo(AccountCredentials credentials) {
    // Portals and playlists return from inside their cases; only Xtream leaves the switch and goes
    // on to the panel request below it.
    switch (credentials.sourceType) {
    case AccountSourceType::stalker: {
        // For a portal the username is the MAC address that resolveEndpoint stored. A passed
        // profile check alone makes the status "Active"; the other fields keep their defaults.
        const bool ok = co_await m_clients.portals->checkPortalProfile(credentials.serverUrl, credentials.username);
        if (!ok) co_return resultFailure(QStringLiteral("Portal handshake failed"));
        ServerInfo info;
        info.status = QStringLiteral("Active");
        co_return Result<ServerInfo>::success(info);
    }
    case AccountSourceType::m3u: {
        const QString label = m_clients.uncategorizedLabel ? m_clients.uncategorizedLabel() : QStringLiteral("Uncategorized");
        const QString key = credentials.accountKey();
        auto playlist = co_await m_clients.playlists->loadPlaylistCached(key, label, credentials.serverUrl);
        if (!playlist) co_return Result<ServerInfo>::failure(labelled(QStringLiteral("Playlist unreachable"), playlist.failure().message));
        // A playlist that loads but lists no channels is a failure with its own key; a single
        // channel is enough to count as active.
        if (playlist.value().channels.isEmpty()) co_return resultFailure(QStringLiteral("error_m3u_empty"));
        ServerInfo info;
        info.status = QStringLiteral("Active");
        info.channelCount = playlist.value().channels.size();
        co_return Result<ServerInfo>::success(info);
    }
    case AccountSourceType::xtream: break;
    }
    // Getting a client can fail before any request is sent. That failure carries the same label as
    // a failed request, so only the text after it tells them apart.
    auto client = m_clients.xtream->getXtreamClient(credentials);
    if (!client) co_return Result<ServerInfo>::failure(labelled(QStringLiteral("Error fetching server info"), client.failure().message));
    // A named local for the reason given in resolveEndpoint: no temporaries inside the co_await
    // expression.
    const CallOptions options{kAccountInfoTimeout};
    auto answer = co_await client.value()->loadServerInformation(options);
    if (!answer) co_return Result<ServerInfo>::failure(labelled(QStringLiteral("Error fetching server info"), answer.failure().message));
    co_return Result<ServerInfo>::success(toServerInfo(answer.value()));
}

}  // namespace brevlin
