/*
 * Wires the guide services into the registry as factories that run when a service is first needed.
 * The chain goes from NowNextController through EpgForChannel and GuidePipeline to EpgService,
 * each factory resolving the ones it needs.
 */
#include "app/library/epg/GuideRegistrations.h"

#include "app/core/AppLogger.h"
#include "app/core/Localization.h"
#include "app/core/net/Http.h"
#include "app/library/epg/DownloadService.h"
#include "app/library/epg/EpgService.h"
#include "app/library/epg/GuidePipeline.h"
#include "app/library/epg/PlaylistSource.h"
#include "app/sources/stalker/StalkerPortalClient.h"
#include "app/sources/xtream/XtreamClient.h"

#include <QQmlEngine>

namespace brevlin {

// The factories keep a reference to the registry, so it must outlive them and the label function
// below. options.activeAccount must be set, as it is called without a check; options.catalog may
// be empty.
void registerGuideServices(ServiceLocator &r, GuideOptions options) {
    r.registerLazy<EpgService>([&r] {
        return std::make_shared<EpgService>(std::make_shared<DownloadService>(r.resolve<HttpClient>()), r.resolve<PlaylistSource>());
    });
    r.registerLazy<GuidePipeline>([&r, catalog = options.catalog] {
        GuidePipeline::Sources sources;
        sources.xtream = r.resolve<XtreamClientRegistry>();
        sources.portals = r.resolve<StalkerPortalClient>();
        sources.playlists = r.resolve<PlaylistSource>();
        sources.epg = r.resolve<EpgService>();
        if (catalog) sources.catalog = catalog();
        // Looks up the translations at each call, so ones registered after the pipeline was built
        // still count.
        sources.uncategorizedLabel = [&r] {
            return uncategorizedLabel(r.isRegistered<Translations>() ? r.resolve<Translations>().get() : nullptr);
        };
        return std::make_shared<GuidePipeline>(std::move(sources), r.resolve<AppLogger>());
    });
    r.registerLazy<EpgForChannel>([&r] {
        // Held weakly, so the use case does not extend the pipeline's life; once it is gone, calls
        // return a failure.
        std::weak_ptr<GuidePipeline> weak = r.resolve<GuidePipeline>();
        auto call = [weak](AccountCredentials c, EpgChannelRef ref) -> QCoro::Task<Result<EpgData>> {
            auto pipeline = weak.lock();
            if (!pipeline) co_return Result<EpgData>::failure(Failure{QStringLiteral("Guide unavailable")});
            co_return co_await pipeline->channelGuide(std::move(c), std::move(ref));
        };
        return std::make_shared<EpgForChannel>(call, r.resolve<AppLogger>());
    });
    r.registerLazy<NowNextController>([&r, activeAccount = options.activeAccount] {
        NowNextController::Services s{r.resolve<EpgForChannel>(), activeAccount(), r.resolve<AppLogger>()};
        auto controller = std::make_shared<NowNextController>(std::move(s));
        // The shared pointer owns the controller; without this the QML engine could take ownership
        // of the parentless object and delete it too.
        QQmlEngine::setObjectOwnership(controller.get(), QQmlEngine::CppOwnership);
        return controller;
    });
}

}  // namespace brevlin
