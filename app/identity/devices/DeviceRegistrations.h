#pragma once
// The device-limit services in the ServiceLocator and the "device-limit" route:
//   data source, repository  DeviceSessionDataSource (backend client, DeviceIdProvider),
//                            DeviceSessionRepository
//   use cases                CheckDeviceAccess, EndDeviceSession, ReportPlaybackHeartbeat
//   state holder             DeviceAccessController (lazy; built by the player or the screen)
//   seam                     PlaybackAccessGate, the player's door to the limit
// "device-limit" shows the TV variant in the TV flavour, the desktop one otherwise.

#include "app/core/ServiceLocator.h"

namespace brevlin {

class AppRouter;

void registerDeviceServices(ServiceLocator &registry);
void bindDeviceScreens(AppRouter &router, ServiceLocator &registry);

}  // namespace brevlin
