/*
 * Starts the application and connects it to the native side: run() loads the library and calls its
 * entry with the engine as host, and the entry hands back a root for the Qt Quick view. Plug-ins
 * reach the same messenger and view through their registrars. The entry may call setRoot() while
 * run() is still on the stack, so firstFrameReady must be connected before run(). firstFrameDrawn
 * follows at the first frame swap handled once a root is attached.
 */
#include "platform/engine/Engine.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFileInfo>
#include <QQmlContext>
#include <QTimer>

namespace brevlin::engine {

// The folder is made absolute here, so a later change of working directory cannot redirect the
// paths: "data" under /opt/app gives /opt/app/data/libapp.so.
EngineProject EngineProject::forDataDirectory(const QString &dataDir, QStringList arguments) {
    const QString dir = QDir(dataDir).absolutePath();
    return EngineProject{dir + QStringLiteral("/assets"), dir + QStringLiteral("/icudtl.dat"),
                         dir + QStringLiteral("/libapp.so"), std::move(arguments)};
}

void Messenger::setHandler(const QString &channel, MethodHandler handler) {
    if (handler)
        m_handlers[channel] = std::move(handler);
    else
        m_handlers.erase(channel);
}

QCoro::Task<MethodResult> Messenger::invokeMethod(QString channel, QString method, QVariant arguments) {
    // Messages are delivered from the event loop, as a platform channel would deliver them.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    // Looked up after the event loop turn, so a handler set or removed between the call and its
    // delivery counts.
    auto it = m_handlers.find(channel);
    if (it == m_handlers.end()) co_return MethodResult::notImplemented();

    struct Pending {
        std::optional<MethodResult> result;
        std::function<void()> wake;
    };
    auto pending = std::make_shared<Pending>();
    // A copy, so a handler that replaces or removes itself through setHandler() does not destroy
    // the function being run.
    const MethodHandler handler = it->second;
    QTimer waiter;
    handler(MethodCall{method, arguments}, [pending](MethodResult r) {
        if (pending->result) return;  // a second answer is ignored
        pending->result = std::move(r);
        if (pending->wake) pending->wake();
    });
    if (!pending->result) {
        waiter.setSingleShot(true);
        pending->wake = [&waiter] { waiter.start(0); };
        co_await qCoro(&waiter).waitForTimeout();
    }
    co_return std::move(*pending->result);
}

Messenger &PluginRegistrar::messenger() { return m_engine->messenger(); }
QQuickView *PluginRegistrar::view() { return m_engine->hostView(); }

Engine::Engine(EngineProject project, QObject *parent)
    : QObject(parent), m_project(std::move(project)), m_view(std::make_unique<QQuickView>()) {
    m_view->setResizeMode(QQuickView::SizeRootObjectToView);
    m_view->setColor(Qt::black);
    m_view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    // The swap may be signalled on the render thread; with `this` as context the lambda is queued
    // to the engine's thread, where the flags are also set.
    connect(m_view.get(), &QQuickWindow::frameSwapped, this, [this] {
        if (m_firstFrameDrawn || !m_hasRoot) return;
        m_firstFrameDrawn = true;
        emit firstFrameDrawn();
    });
}

// The messenger and its handlers are destroyed after this body, so they briefly outlive the view
// and must not rely on a bare pointer to it.
Engine::~Engine() {
    m_view.reset();  // QML objects from the library go before the library
    m_registrars.clear();
}

PluginRegistrar *Engine::registrarForPlugin(const QString &name) {
    // A new name gets an empty slot to fill; a repeated name gets the same registrar, whose
    // address survives growth of the map.
    auto &slot = m_registrars[name];
    if (!slot) slot = std::make_unique<PluginRegistrar>(*this, name);
    return slot.get();
}

bool Engine::run() {
    if (!QFileInfo::exists(m_project.aotLibraryPath)) {
        m_lastError = QStringLiteral("Application library not found: ") + m_project.aotLibraryPath;
        return false;
    }
    m_library = std::make_unique<QLibrary>(m_project.aotLibraryPath);
    if (!m_library->load()) {
        m_lastError = m_library->errorString();
        return false;
    }
    auto entry = reinterpret_cast<AppMainFunction>(m_library->resolve(kAppMainSymbol));
    if (!entry) {
        m_lastError = QStringLiteral("Application entry not found in ") + m_project.aotLibraryPath;
        return false;
    }
    return run(entry);
}

bool Engine::run(AppMainFunction entry) {
    const int rc = entry(this);
    if (rc != 0) {
        m_lastError = QStringLiteral("Application entry failed with %1").arg(rc);
        return false;
    }
    return true;
}

void Engine::setRoot(const QUrl &qmlSource) {
    m_view->setSource(qmlSource);
    rootAttached();
}

void Engine::rootAttached() {
    if (m_view->status() == QQuickView::Error) {
        for (const auto &e : m_view->errors()) qWarning("%s", qPrintable(e.toString()));
        return;
    }
    // A later root replaces the content without announcing a first frame again; a failed one
    // returns above, leaving the announcement to a later success.
    if (m_hasRoot) return;
    m_hasRoot = true;
    emit firstFrameReady();
}

}  // namespace brevlin::engine
