// The application library's entry, called once by the engine.

#include "app/Registrations.h"
#include "app/frame/AppEntry.h"
#include "platform/engine/Engine.h"

extern "C" __attribute__((visibility("default"))) int brevlin_app_main(brevlin::engine::AppHost *host) {
    if (!host) return 1;
    brevlin::appMain(host, brevlin::registerServices);  // runs on the event loop; the view shows nothing until it attaches the root
    return 0;
}
