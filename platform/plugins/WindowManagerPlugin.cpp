/*
 * Serves the window calls of the application by acting on the engine's view. Each branch replies
 * before returning, so a caller gets its answer within the handler call.
 */
#include "platform/plugins/Plugins.h"

#include <QPointer>
#include <QQuickView>

namespace brevlin::plugins {

void registerWindowManagerPlugin(engine::PluginRegistrar *registrar) {
    // Becomes null when the view is destroyed, which the handler, kept by the messenger, can
    // outlive.
    QPointer<QQuickView> view = registrar->view();
    registrar->messenger().setHandler(QStringLiteral("window_manager"),
                                      [view](const engine::MethodCall &call, engine::MethodReply reply) {
        using engine::MethodResult;
        if (call.method == QLatin1String("ensureInitialized")) return reply(MethodResult::success());
        // Tested before the remaining names, so without a view even an unknown method answers
        // "no_window".
        if (!view) return reply(MethodResult::error(QStringLiteral("no_window")));
        if (call.method == QLatin1String("isFullScreen"))
            return reply(MethodResult::success(view->visibility() == QWindow::FullScreen));
        if (call.method == QLatin1String("setFullScreen")) {
            // A missing argument converts to false and so leaves full screen.
            if (call.arguments.toBool())
                view->showFullScreen();
            else
                view->showNormal();
            return reply(MethodResult::success());
        }
        if (call.method == QLatin1String("isMinimized"))
            return reply(MethodResult::success(view->visibility() == QWindow::Minimized));
        if (call.method == QLatin1String("focus")) {
            view->requestActivate();
            return reply(MethodResult::success());
        }
        reply(MethodResult::notImplemented());
    });
}

}  // namespace brevlin::plugins
