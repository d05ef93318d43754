#pragma once
// The whole program as the engine starts it: the instance lock, then the application entry with
// the program's own registrations, routes, controllers, QML modules, translations, preferences
// file and backend. The application library's entry is this and nothing else, and the tests that
// start the program whole call the same function, so the two cannot drift apart.

#include "platform/engine/Engine.h"

namespace brevlin {

// 0 when the entry has started (it runs on the event loop from here), 2 when another running
// copy holds the instance lock, 1 without a host.
int composeProgram(engine::AppHost *host);

}  // namespace brevlin
