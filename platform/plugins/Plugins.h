#pragma once
// The native plug-ins the runner registers with the engine, each under its name. They are
// registered in alphabetical order of their names, before the engine runs the application.

#include "platform/engine/Engine.h"

#include <QString>
#include <functional>
#include <vector>

namespace brevlin::plugins {

struct PluginEntry {
    QString name;
    std::function<void(engine::PluginRegistrar *)> registerWith;
};

// Every plug-in of this build, sorted by name.
std::vector<PluginEntry> pluginList();
// Registers them all; returns the names in registration order.
QStringList registerPlugins(engine::Engine &engine);

// window_manager: answers "ensureInitialized" (and the window calls the app makes) on the
// channel "window_manager".
void registerWindowManagerPlugin(engine::PluginRegistrar *registrar);

}  // namespace brevlin::plugins
