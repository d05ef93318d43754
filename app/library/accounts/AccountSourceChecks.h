#pragma once
// The checks the account flows make of a source before they trust it:
//   resolveEndpoint     what the user typed → working credentials: a Stalker portal confirmed by
//                       a handshake, or the Xtream panel origin that accepts the login. Failures
//                       are message keys: "validation_server_url_invalid" (nothing to probe),
//                       "error_endpoint_auth_failed", "error_endpoint_unreachable",
//                       "error_endpoint_inactive".
//   accountServerInfo   how the line stands: the panel's user and server information, a portal's
//                       profile answer, or a playlist's channel count.
// Failure texts never carry the server URL, username or password unredacted.
#include "app/core/AppLogger.h"
#include "app/core/Clock.h"
#include "app/core/Result.h"
#include "app/records/AccountCredentials.h"
#include "app/records/ServerInfo.h"
#include "app/sources/xtream/EndpointProber.h"
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>

namespace brevlin {

class StalkerPortalClient;
class XtreamClientRegistry;
class PlaylistSource;

class AccountSourceChecks {
public:
    static inline const QString kTag = QStringLiteral("ContentRepository");
    virtual ~AccountSourceChecks() = default;
    virtual QCoro::Task<Result<AccountCredentials>> resolveEndpoint(QString password, QString serverUrl,
                                                                    bool requireActiveLine, QString username) = 0;
    virtual QCoro::Task<Result<ServerInfo>> accountServerInfo(AccountCredentials credentials) = 0;
};

class SourceClientChecks final : public AccountSourceChecks {
public:
    struct Clients {
        std::shared_ptr<EndpointProber> prober;
        std::shared_ptr<StalkerPortalClient> portals;
        std::shared_ptr<XtreamClientRegistry> xtream;
        std::shared_ptr<PlaylistSource> playlists;
        std::function<QString()> uncategorizedLabel;
    };
    SourceClientChecks(Clients clients, std::shared_ptr<const AppLogger> logger, std::shared_ptr<Clock> clock = systemClock());

    QCoro::Task<Result<AccountCredentials>> resolveEndpoint(QString password, QString serverUrl, bool requireActiveLine,
                                                            QString username) override;
    QCoro::Task<Result<ServerInfo>> accountServerInfo(AccountCredentials credentials) override;

private:
    Clients m_clients;
    std::shared_ptr<const AppLogger> m_logger;
    std::shared_ptr<Clock> m_clock;
};

}  // namespace brevlin
