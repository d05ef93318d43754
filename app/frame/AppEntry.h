#pragma once
// The application entry: what the engine calls once per process, with the command-line
// arguments the runner passed. It initialises the binding, asks the window-manager plug-in to
// initialise and waits for its answer, fixes the build flavour, runs the start-up and hands the
// root to the view.

#include "platform/engine/Engine.h"

#include <QCoro/QCoroTask>

namespace brevlin {

QCoro::Task<void> appMain(engine::AppHost *host);

}  // namespace brevlin
