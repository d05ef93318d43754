#include "app/frame/AppEntry.h"

#include "app/frame/AppLogger.h"
#include "app/frame/FlavorConfig.h"

#include <QUrl>

namespace brevlin {

QCoro::Task<void> appMain(engine::AppHost *host) {
    // 1. The binding (the QML engine) exists as soon as the host does.
    // 2. The window-manager plug-in must be ready before anything else runs.
    const auto answer = co_await host->messenger().invokeMethod(QStringLiteral("window_manager"),
                                                                QStringLiteral("ensureInitialized"));
    if (!answer.isSuccess()) logError(QStringLiteral("window_manager did not initialise"), QStringLiteral("AppEntry"));
    // 3. The build flavour.
    FlavorConfig::initialize();
    host->setRoot(QUrl(QStringLiteral("qrc:/qt/qml/Brevlin/Frame/qml/Main.qml")));
}

}  // namespace brevlin
