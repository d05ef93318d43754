#include "app/ProgramComposition.h"

#include "app/Registrations.h"
#include "app/boxstore/storage/BoxStorageService.h"
#include "app/boxstore/storage/InstanceLock.h"
#include "app/core/AppLogger.h"
#include "app/core/Localization.h"
#include "app/frame/AppEntry.h"
#include "platform/preferences/PreferencesFile.h"

#include <cstdio>

namespace brevlin {

// Defined beside the generated imports of the static QML modules; calling it keeps them linked.
void importQmlModules();

namespace {

// A second running copy is refused before anything opens a box; the lock lives as long as the
// process.
bool holdInstanceLock(engine::AppHost *host) {
    static std::shared_ptr<InstanceLock> held;
    const auto folder = BoxStorageService::defaultBoxFolder();
    if (!folder) return true;  // no box folder: the storage layer reports it when it opens boxes
    auto lock = acquireInstanceLock(*folder);
    if (lock.isSuccess()) {
        held = lock.value();
        return true;
    }
    Translations texts(host->project().assetsPath + QStringLiteral("/translations"), std::make_shared<PreferencesFile>());
    texts.start();
    const QString message = texts.text(lock.failure().message);
    std::fprintf(stderr, "%s\n", message.toUtf8().constData());
    logCritical(message, QStringLiteral("AppMain"));
    return false;
}

}  // namespace

int composeProgram(engine::AppHost *host) {
    if (!host) return 1;
    importQmlModules();
    if (!holdInstanceLock(host)) return 2;
    appMain(host, [] { return std::make_shared<PreferencesFile>(); }, registerServices, initAppBackend,
            readAheadForFirstScreen);  // runs on the event loop; the view shows nothing until it attaches the root
    return 0;
}

}  // namespace brevlin
