/*
 * Builds the sorted plug-in list and passes each entry the registrar of its name. A new plug-in
 * needs only a row in the list, at any position, because sorting fixes the order.
 */
#include "platform/plugins/Plugins.h"

#include <algorithm>

namespace brevlin::plugins {

std::vector<PluginEntry> pluginList() {
    std::vector<PluginEntry> list = {
        {QStringLiteral("window_manager"), registerWindowManagerPlugin},
    };
    std::sort(list.begin(), list.end(), [](const PluginEntry &a, const PluginEntry &b) { return a.name < b.name; });
    return list;
}

QStringList registerPlugins(engine::Engine &engine) {
    QStringList names;
    for (const auto &p : pluginList()) {
        p.registerWith(engine.registrarForPlugin(p.name));
        names << p.name;
    }
    return names;
}

}  // namespace brevlin::plugins
