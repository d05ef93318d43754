#pragma once
// The runner's host window: the engine's view, titled with the product name, placed at (10, 10)
// with 1280 x 720 logical pixels (Qt scales logical pixels by the screen's DPI), shown when the
// engine has the application's first frame ready. Closing it ends the event loop.
//
// The Windows runner (window class, DPI messages, the dark title bar) plugs in here under
// _WIN32; this portable form is the one built here.

#include "platform/engine/Engine.h"

#include <QObject>
#include <QPoint>
#include <QSize>

namespace brevlin::runner {

class HostWindow : public QObject {
    Q_OBJECT
public:
    static constexpr QPoint kOrigin{10, 10};
    static constexpr QSize kSize{1280, 720};

    explicit HostWindow(engine::Engine &engine, QString title);
    bool create();  // false when the window cannot be created

signals:
    void firstFrameDrawn();

private:
    engine::Engine &m_engine;
    QString m_title;
};

}  // namespace brevlin::runner
