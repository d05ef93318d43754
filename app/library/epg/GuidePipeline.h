#pragma once
// The programme guide of one live channel, by the account's source type:
//   xtream   the channel's cached guide while it is fresh; else the panel's short EPG, then its
//            data table, then the panel's XMLTV guide, each only while nothing so far is on now
//            or upcoming; the result is cached (GuideCache).
//   stalker  the portal's short EPG, every time.
//   m3u      the XMLTV guide the playlist names, through the EpgService.
// channelGuide never throws. A playlist or portal guide never fails (an empty guide instead); a
// panel guide fails only when no client can be made or another error escapes, with
// "Error fetching EPG data: <redacted error>". The content repository's guide call is this one.
// UI thread; the pipeline lives for the process.

#include "app/library/epg/GuideRequest.h"
#include "app/core/AppLogger.h"
#include "app/core/Clock.h"
#include "app/core/Result.h"
#include "app/core/UseCase.h"
#include "app/library/epg/GuideCache.h"
#include "app/records/AccountCredentials.h"
#include "app/records/EpgRecords.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>

namespace brevlin {

class EpgService;
class PlaylistSource;
class StalkerPortalClient;
class XtreamClientRegistry;

class GuidePipeline {
public:
    static inline const QString kTag = QStringLiteral("ContentRepository");
    static constexpr std::chrono::milliseconds kPanelStepLimit{10'000};

    struct Sources {
        std::shared_ptr<XtreamClientRegistry> xtream;
        std::shared_ptr<StalkerPortalClient> portals;
        std::shared_ptr<PlaylistSource> playlists;
        std::shared_ptr<EpgService> epg;
        std::shared_ptr<GuideCatalog> catalog;
        std::function<QString()> uncategorizedLabel;
    };

    GuidePipeline(Sources sources, std::shared_ptr<const AppLogger> logger, std::shared_ptr<Clock> clock = systemClock());

    QCoro::Task<Result<EpgData>> channelGuide(AccountCredentials credentials, EpgChannelRef channel);

private:
    QCoro::Task<EpgData> playlistGuide(AccountCredentials credentials, EpgChannelRef channel);
    QCoro::Task<EpgData> portalGuide(AccountCredentials credentials, EpgChannelRef channel);
    QCoro::Task<Result<EpgData>> panelGuide(AccountCredentials credentials, EpgChannelRef channel);
    QCoro::Task<EpgData> fetchXtreamGuide(AccountCredentials credentials, EpgChannelRef channel);

    const Sources m_sources;
    const std::shared_ptr<const AppLogger> m_logger;
    const std::shared_ptr<Clock> m_clock;
    GuideCache m_cache;
};

// The guide use case of the now/next line and the detail screen's schedule.
class EpgForChannel final : public UseCase<std::optional<EpgRequest>, EpgData> {
public:
    using Call = std::function<QCoro::Task<Result<EpgData>>(AccountCredentials, EpgChannelRef)>;
    EpgForChannel(Call channelGuide, std::shared_ptr<const AppLogger> logger)
        : UseCase(std::move(logger), QStringLiteral("EpgForChannel")), m_channelGuide(std::move(channelGuide)) {}

protected:
    QCoro::Task<Result<EpgData>> execute(std::optional<EpgRequest> request) override;

private:
    Call m_channelGuide;
};

}  // namespace brevlin
