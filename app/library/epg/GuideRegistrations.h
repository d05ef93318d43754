#pragma once
// The programme guide's rows of the service registry: the XMLTV service over the playlist state,
// the guide pipeline, its use case and the now/next controller the channel rows share. All lazy.

#include "app/core/ServiceLocator.h"
#include "app/library/epg/GuideCache.h"
#include "app/library/epg/NowNextController.h"

#include <functional>
#include <memory>

namespace brevlin {

struct GuideOptions {
    // The catalogue's boxes for the guide's cache, read when the pipeline is built; none keeps the
    // cache in memory.
    std::function<std::shared_ptr<GuideCatalog>()> catalog;
    std::function<std::shared_ptr<NowNextController::ActiveAccountCall>()> activeAccount;
};

// Needs HttpClient, PlaylistSource, XtreamClientRegistry, StalkerPortalClient and AppLogger in the
// registry when the services are built.
void registerGuideServices(ServiceLocator &registry, GuideOptions options);

}  // namespace brevlin
