#pragma once
// The composition root: fills the ServiceLocator once at start-up, group by group (core, data
// sources and stores, repositories, use cases, state holders, page controllers), each subsystem
// adding its rows in its group's order. It only registers; nothing is built until asked for.

#include "app/core/ServiceLocator.h"

#include <QCoro/QCoroTask>
#include <chrono>

namespace brevlin {

void registerServices(ServiceLocator &registry);

// The "content-detail" route's screen, as registerServices binds it. Needs the AppRouter, the
// AppCollections, ToastHost and AppLogger in the registry when the route is built, and the
// account, details and guide use cases when a screen starts; the PlayerHost, when registered,
// lets a held player go before the detail opens another.
void registerContentDetailScreen(ServiceLocator &registry);

// The longest the start-up waits for the stored session to come back; shorter than the
// start-up's own limit, so the client is in place before anything asks for it.
inline constexpr std::chrono::seconds kBackendRestoreLimit{5};
// The backend client's set-up for the program: the configured backend (an unconfigured build
// gets a client that fails every call at once), its session kept in the frame's bounded view of
// protected storage, so neither a hanging store nor a slow network holds the first screen.
QCoro::Task<void> initAppBackend();

// What start-up reads ahead for the first screen: the box key, which every box the first screen
// opens waits for (its failure is logged where it is read, and met again by those boxes).
QCoro::Task<void> readAheadForFirstScreen();

}  // namespace brevlin
