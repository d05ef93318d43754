/*
 * Puts the catalogue's services into the registry as factories that take their own dependencies
 * from the same registry when they run. Building a use case pulls in the content repository, which
 * pulls in the cache and the source clients. Nothing is resolved while registering, so the order
 * of the registrations does not matter. The factories hold the registry by reference, so it has to
 * outlive them.
 */
#include "app/library/catalog/CatalogRegistrations.h"

#include "app/boxstore/storage/BoxStorageService.h"
#include "app/core/AppLogger.h"
#include "app/core/Localization.h"
#include "app/library/catalog/CatalogCache.h"
#include "app/library/catalog/CatalogUseCases.h"
#include "app/library/catalog/GuideRequest.h"
#include "app/library/epg/EpgService.h"
#include "app/library/epg/GuidePipeline.h"
#include "app/library/epg/PlaylistSource.h"
#include "app/sources/stalker/StalkerPortalClient.h"
#include "app/sources/xtream/VodInfoFetcher.h"
#include "app/sources/xtream/XtreamClient.h"

namespace brevlin {

namespace {

// The content repository's guide operation answered by the guide pipeline.
class GuideSourceOverPipeline final : public ChannelGuideSource {
public:
    explicit GuideSourceOverPipeline(std::shared_ptr<GuidePipeline> pipeline) : m_pipeline(std::move(pipeline)) {}
    QCoro::Task<Result<EpgData>> channelGuide(AccountCredentials credentials, EpgChannelRef channel) override {
        return m_pipeline->channelGuide(std::move(credentials), std::move(channel));
    }

private:
    std::shared_ptr<GuidePipeline> m_pipeline;
};

// A translation, or the fallback when there is none (or no translations yet).
QString localizedTextOr(ServiceLocator &r, const QString &key, const QString &fallback) {
    // Checked on every call and nothing is remembered, so a text asked for before the translations
    // are registered gets the fallback, and the same key asked for later gets its translation.
    if (!r.isRegistered<Translations>()) return fallback;
    const auto t = r.resolve<Translations>();
    return t->hasKey(key) ? t->text(key) : fallback;
}

}  // namespace

void registerCatalogueServices(ServiceLocator &r, CatalogueOptions options) {
    r.registerLazy<ChannelGuideSource>([&r] { return std::make_shared<GuideSourceOverPipeline>(r.resolve<GuidePipeline>()); });
    r.registerLazy<CatalogCache>(
        [&r] { return std::make_shared<CatalogCache>(r.resolve<BoxStorageService>(), r.resolve<AppLogger>()); });
    // The options are captured by value: the factory runs after this function has returned, when
    // its parameter is gone.
    r.registerLazy<ContentRepository>([&r, options] {
        ContentRepository::Services s;
        s.cache = r.resolve<CatalogCache>();
        s.xtream = r.resolve<XtreamClientRegistry>();
        s.vodInfo = std::make_shared<VodInfoFetcher>();
        s.portals = r.resolve<StalkerPortalClient>();
        s.playlists = r.resolve<PlaylistSource>();
        // Optional, unlike the clients above: s.guides keeps its default when no guide service is
        // registered at the moment the repository is built. One registered afterwards does not
        // reach a repository that already exists.
        if (r.isRegistered<EpgService>()) s.guides = r.resolve<EpgService>();
        if (r.isRegistered<ChannelGuideSource>()) s.guide = r.resolve<ChannelGuideSource>();
        s.resolveEndpoint = options.resolveEndpoint;
        s.accountServerInfo = options.accountServerInfo;
        // Hands over the lookup and not a finished text, so the translations are resolved each
        // time a text is needed.
        s.localizedTextOr = [&r](const QString &key, const QString &fallback) { return localizedTextOr(r, key, fallback); };
        s.logger = r.resolve<AppLogger>();
        return std::make_shared<ContentRepository>(std::move(s));
    });
    // T occurs only in the body and cannot be deduced, so the calls below name it through
    // operator(). T needs a constructor that takes the repository and the logger, in that order.
    auto useCase = [&r]<typename T>() {
        r.registerLazy<T>([&r] { return std::make_shared<T>(r.resolve<ContentRepository>(), r.resolve<AppLogger>()); });
    };
    useCase.template operator()<LoadCatalogue>();
    useCase.template operator()<RefreshCatalogue>();
    useCase.template operator()<LoadCachedCatalogue>();
    useCase.template operator()<LoadCachedCategories>();
    useCase.template operator()<ClearAccountCache>();
    useCase.template operator()<GetMovieDetails>();
    useCase.template operator()<GetSeriesDetails>();
    useCase.template operator()<GetStreamSource>();
}

}  // namespace brevlin
