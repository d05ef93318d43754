#pragma once
// TV sign-in approval in the ServiceLocator and the "approve-tv-login" route:
//   TvLoginDataSource, TvLoginRepository (lazy), ApproveTvLoginController (a factory: one per
//   visit of the screen, closed with it).

#include "app/core/ServiceLocator.h"

namespace brevlin {

class AppRouter;

void registerTvApprovalServices(ServiceLocator &registry);
void bindTvApprovalScreen(AppRouter &router, ServiceLocator &registry);

}  // namespace brevlin
