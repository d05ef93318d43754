// The application library's entry, called once by the engine.

#include "app/Registrations.h"
#include "app/boxstore/storage/BoxStorageService.h"
#include "app/boxstore/storage/InstanceLock.h"
#include "app/core/AppLogger.h"
#include "app/core/Localization.h"
#include "app/frame/AppEntry.h"
#include "platform/engine/Engine.h"
#include "platform/preferences/PreferencesFile.h"

#include <cstdio>

namespace {

// A second running copy is refused before anything opens a box; the lock lives as long as the
// process.
bool holdInstanceLock(brevlin::engine::AppHost *host) {
    static std::shared_ptr<brevlin::InstanceLock> held;
    const auto folder = brevlin::BoxStorageService::defaultBoxFolder();
    if (!folder) return true;  // no box folder: the storage layer reports it when it opens boxes
    auto lock = brevlin::acquireInstanceLock(*folder);
    if (lock.isSuccess()) {
        held = lock.value();
        return true;
    }
    brevlin::Translations texts(host->project().assetsPath + QStringLiteral("/translations"),
                                std::make_shared<brevlin::PreferencesFile>());
    texts.start();
    const QString message = texts.text(lock.failure().message);
    std::fprintf(stderr, "%s\n", message.toUtf8().constData());
    brevlin::logCritical(message, QStringLiteral("AppMain"));
    return false;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int brevlin_app_main(brevlin::engine::AppHost *host) {
    if (!host) return 1;
    if (!holdInstanceLock(host)) return 2;
    brevlin::appMain(host, [] { return std::make_shared<brevlin::PreferencesFile>(); }, brevlin::registerServices,
                     brevlin::initAppBackend);  // runs on the event loop; the view shows nothing until it attaches the root
    return 0;
}
