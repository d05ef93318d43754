// brevlin: the program. Describes the engine project for the data folder beside the
// executable, creates the host window, registers the native plug-ins in alphabetical order,
// starts the engine with the command-line arguments (without the program name) and runs the
// event loop. Exit code: 0 after the loop ends, 1 when the window or the engine cannot be made.

#include "platform/engine/Engine.h"
#include "platform/plugins/Plugins.h"
#include "runner/FrameReport.h"
#include "runner/HostWindow.h"
#include "runner/ProgramIdentity.h"

#include <QGuiApplication>
#include <QTimer>
#include <cstdio>

int main(int argc, char *argv[]) {
    brevlin::runner::setProgramIdentity();
    QGuiApplication app(argc, argv);

    QStringList arguments = app.arguments();
    if (!arguments.isEmpty()) arguments.removeFirst();

    const QString dataDir = QCoreApplication::applicationDirPath() + QStringLiteral("/data");
    brevlin::engine::Engine engine(brevlin::engine::EngineProject::forDataDirectory(dataDir, arguments));

    brevlin::runner::HostWindow window(engine, QStringLiteral("Brevlin"));
    if (!window.create()) {
        std::fprintf(stderr, "brevlin: the window cannot be created\n");
        return 1;
    }
    // Test hook: close the window as soon as the first frame is on screen.
    if (qEnvironmentVariableIsSet("BREVLIN_CLOSE_AFTER_FIRST_FRAME")) {
        QObject::connect(&window, &brevlin::runner::HostWindow::firstFrameDrawn, &app, [&engine] {
            std::fprintf(stderr, "brevlin: first frame drawn\n");
            QTimer::singleShot(0, engine.hostView(), [&engine] { engine.hostView()->close(); });
        });
    }

    // Test hook: frame gaps until one of the named items is shown, then close.
    if (const QString watched = qEnvironmentVariable("BREVLIN_FRAME_REPORT"); !watched.isEmpty())
        brevlin::runner::reportFramesUntilShown(engine.hostView(), watched.split(QLatin1Char(',')));

    brevlin::plugins::registerPlugins(engine);
    if (!engine.run()) {
        std::fprintf(stderr, "brevlin: %s\n", qPrintable(engine.lastError()));
        return 1;
    }
    app.exec();
    return 0;
}
