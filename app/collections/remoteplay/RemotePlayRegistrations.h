#pragma once
// Play on TV's registrations: the data source over the backend client and this installation's
// device id, the repository and use cases, a sender per control (a factory) and the receiver.

#include "app/core/ServiceLocator.h"
#include "platform/backend/BackendClient.h"

#include <functional>

namespace brevlin {

void registerRemotePlayServices(ServiceLocator &r, std::function<std::shared_ptr<BackendClient>()> client);

}  // namespace brevlin
