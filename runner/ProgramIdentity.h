#pragma once
// What the runner sets before the first window: the names the user's folders are found by and
// Qt Quick's graphics interface (the video item draws with OpenGL). Shared with the tests that
// start the whole program in their own process.

#include <QGuiApplication>
#include <QQuickWindow>

namespace brevlin::runner {

inline void setProgramIdentity() {
    QGuiApplication::setApplicationName(QStringLiteral("Brevlin"));
    QGuiApplication::setOrganizationName(QStringLiteral("Brevlin"));
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
}

}  // namespace brevlin::runner
