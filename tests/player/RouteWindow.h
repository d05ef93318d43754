#pragma once
// The window the program shows its routes in, opened over the program's own QML modules in US
// English: the player screen's tests and the player bench drive their pages in it.
#include "app/core/Localization.h"
#include "app/frame/dialogs/DialogPresenter.h"
#include "app/frame/dialogs/ToastHost.h"
#include "app/frame/router/AppRouter.h"
#include "app/frame/router/RouteOverlay.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <memory>

namespace brevlin::test {

// Translations from the source tree's folder; no language choice is kept.
inline std::shared_ptr<Translations> usEnglish(const QString &sourceTree) {
    class NoStoredLocale final : public LocaleStore {
    public:
        std::optional<QString> readLocale() const override { return QStringLiteral("en_US"); }
        void writeLocale(const QString &) override {}
    };
    auto translations = std::make_shared<Translations>(sourceTree + QStringLiteral("/assets/translations"),
                                                       std::make_shared<NoStoredLocale>());
    translations->start(QStringLiteral("en_US"));
    return translations;
}

// An engine that finds the program's modules where the program's own does.
inline std::unique_ptr<QQmlEngine> programQml() {
    auto engine = std::make_unique<QQmlEngine>();
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    return engine;
}

// The navigator with the route overlay and the dialog and toast layers. Null, with the
// component's errors in `error`, when it does not load.
inline std::unique_ptr<QQuickWindow> openRouteWindow(QQmlEngine &engine, AppRouter &router, DialogPresenter &dialogs,
                                                     ToastHost &toasts, RouteOverlay &overlay, QString &error) {
    static const char *const kWindow = R"(
import QtQuick
import QtQuick.Window
import Brevlin.Frame
import Brevlin.Player
Window {
    id: root
    required property AppRouter router
    required property DialogPresenter dialogs
    required property ToastHost toasts
    required property RouteOverlay overlay
    width: 1280; height: 720; visible: true; color: "black"
    AppNavigator { anchors.fill: parent; router: root.router }
    RouteOverlayLayer { anchors.fill: parent; overlay: root.overlay }
    DialogLayer { presenter: root.dialogs }
    ToastLayer { host: root.toasts }
}
)";
    QQmlComponent component(&engine);
    component.setData(kWindow, QUrl(QStringLiteral("qrc:/route_window/Window.qml")));
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.createWithInitialProperties(
        {{"router", QVariant::fromValue(&router)}, {"dialogs", QVariant::fromValue(&dialogs)},
         {"toasts", QVariant::fromValue(&toasts)}, {"overlay", QVariant::fromValue(&overlay)}})));
    if (!window) error = component.errorString();
    return window;
}

}  // namespace brevlin::test
