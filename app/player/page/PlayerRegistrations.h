#pragma once
// The player screen's registrations: the online-subtitle services, the player settings holder
// and the "player" route's page, each page with a new controller over a new libmpv engine.

#include "app/core/ServiceLocator.h"

namespace brevlin {

class AppRouter;

void registerPlayerScreens(ServiceLocator &registry, AppRouter &router);

}  // namespace brevlin
