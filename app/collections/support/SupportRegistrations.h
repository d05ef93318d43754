#pragma once
// The support tickets' registrations: the data source over the backend client, the repository,
// the use cases and the process-wide inbox, and the screens of the three support routes.

#include "app/core/ServiceLocator.h"
#include "platform/backend/BackendClient.h"

#include <functional>

namespace brevlin {

class AppRouter;

void registerSupportServices(ServiceLocator &r, std::function<std::shared_ptr<BackendClient>()> client);
void bindSupportScreens(AppRouter &router, ServiceLocator &r);

}  // namespace brevlin
