#pragma once
// The composition root: fills the ServiceLocator once at start-up, group by group (core, data
// sources and stores, repositories, use cases, state holders, page controllers), each subsystem
// adding its rows in its group's order. It only registers; nothing is built until asked for.

#include "app/frame/ServiceLocator.h"

namespace brevlin {

void registerServices(ServiceLocator &registry);

}  // namespace brevlin
