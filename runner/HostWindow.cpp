/*
 * Sets up the engine's own view as the program window and ties its showing to the engine's
 * signals.
 */
#include "runner/HostWindow.h"

#include <QQuickView>

namespace brevlin::runner {

HostWindow::HostWindow(engine::Engine &engine, QString title) : m_engine(engine), m_title(std::move(title)) {}

bool HostWindow::create() {
    QQuickView *view = m_engine.hostView();
    if (!view) return false;
    view->setTitle(m_title);
    view->setGeometry(QRect(kOrigin, kSize));
    view->setMinimumSize(QSize(640, 400));
    // The view is the connection's context object, so destroying it also drops this lambda.
    QObject::connect(&m_engine, &engine::Engine::firstFrameReady, view, [view] { view->show(); });
    QObject::connect(&m_engine, &engine::Engine::firstFrameDrawn, this, &HostWindow::firstFrameDrawn);
    if (m_engine.hasRoot()) view->show();
    return true;
}

}  // namespace brevlin::runner
