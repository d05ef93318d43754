#pragma once
// The application entry: what the engine calls once per process, with the command-line
// arguments the runner passed. It initialises the binding, asks the window-manager plug-in to
// initialise and waits for its answer, fixes the build flavour, runs the start-up, decides the
// first route and hands the root to the view. An error that ends start-up is logged and leaves
// the window without a screen.

#include "app/core/Localization.h"
#include "app/core/ServiceLocator.h"
#include "platform/engine/Engine.h"

#include <QCoro/QCoroTask>
#include <functional>

namespace brevlin {

// `localeStore` makes the store of the chosen locale (the preferences file), `registerServices` is
// the composition root, `initBackend` the backend client's set-up (none: no backend) and
// `readAhead` what start-up reads early for the first screen (StartupEnvironment), all from the
// app library, which sees every subsystem and the platform.
QCoro::Task<void> appMain(engine::AppHost *host, std::function<std::shared_ptr<LocaleStore>()> localeStore,
                          std::function<void(ServiceLocator &)> registerServices,
                          std::function<QCoro::Task<void>()> initBackend = {},
                          std::function<QCoro::Task<void>()> readAhead = {});

}  // namespace brevlin
