#pragma once
// The player screen's registrations: the online-subtitle services, the player settings holder
// and the "player" route's page, each page with a new controller over a new libmpv engine.
// Every item's link comes from the catalogue's GetStreamSource, whatever the account's kind.

#include "app/core/ServiceLocator.h"
#include "app/library/catalog/StreamLinks.h"

#include <functional>

namespace brevlin {

class AppRouter;

void registerPlayerScreens(ServiceLocator &registry, AppRouter &router);

// The page's stream links over the registry's GetStreamSource.
std::function<QCoro::Task<Result<StreamLink>>(StreamLinkRequest)> playerStreamLinks(ServiceLocator &registry);

}  // namespace brevlin
