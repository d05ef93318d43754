#pragma once
// The program's embedding layer between the native runner and the application library, over Qt
// Quick. The runner describes an engine project (assets folder, ICU data file, application
// library, entry arguments), registers its native plug-ins through registrars by name, and runs
// the engine; the engine loads the application library from data/, calls its entry
// (brevlin_app_main) once with an AppHost, owns the QML engine and the view, and tells the runner
// when the application's first frame is ready.
//
// Threads: everything here runs on the UI thread. Lifetimes: the Engine owns the view, the QML
// engine, the messenger and the registrars; the application library stays loaded for the
// engine's life.
//
// Message channels: a channel is named ("window_manager"); the side that serves it sets one
// handler, the other side invokes methods with arguments and awaits one answer: a value, an
// error (code, message) or "not implemented" when nobody serves the method or the channel.

#include <QCoro/QCoroTask>
#include <QLibrary>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickView>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <map>
#include <memory>

#if defined(_WIN32)
#define BREVLIN_ENGINE_EXPORT __declspec(dllexport)
#else
#define BREVLIN_ENGINE_EXPORT __attribute__((visibility("default")))
#endif

namespace brevlin::engine {

struct BREVLIN_ENGINE_EXPORT EngineProject {
    QString assetsPath;      // <data>/assets
    QString icuDataPath;     // <data>/icudtl.dat (Qt carries its own ICU; kept for the runner's contract)
    QString aotLibraryPath;  // <data>/libapp.so
    QStringList entrypointArguments;

    // The project of an installed program whose data folder is `dataDir`.
    static EngineProject forDataDirectory(const QString &dataDir, QStringList arguments);
};

struct MethodCall {
    QString method;
    QVariant arguments;
};

struct MethodResult {
    enum class Kind { success, error, notImplemented };
    Kind kind = Kind::notImplemented;
    QVariant value;
    QString errorCode;
    QString errorMessage;

    static MethodResult success(QVariant v = {}) { return {Kind::success, std::move(v), {}, {}}; }
    static MethodResult error(QString code, QString message = {}) { return {Kind::error, {}, std::move(code), std::move(message)}; }
    static MethodResult notImplemented() { return {}; }
    bool isSuccess() const { return kind == Kind::success; }
};

using MethodReply = std::function<void(MethodResult)>;
// A handler answers each call exactly once, now or later, through the reply.
using MethodHandler = std::function<void(const MethodCall &, MethodReply)>;

class BREVLIN_ENGINE_EXPORT Messenger {
public:
    void setHandler(const QString &channel, MethodHandler handler);  // {} removes it
    // Answers asynchronously (never before the caller awaits).
    QCoro::Task<MethodResult> invokeMethod(QString channel, QString method, QVariant arguments = {});
    bool hasHandler(const QString &channel) const { return m_handlers.count(channel) != 0; }

private:
    std::map<QString, MethodHandler> m_handlers;
};

class MethodChannel {
public:
    MethodChannel(Messenger &messenger, QString name) : m_messenger(&messenger), m_name(std::move(name)) {}
    void setMethodCallHandler(MethodHandler handler) { m_messenger->setHandler(m_name, std::move(handler)); }
    QCoro::Task<MethodResult> invokeMethod(QString method, QVariant arguments = {}) {
        return m_messenger->invokeMethod(m_name, std::move(method), std::move(arguments));
    }
    const QString &name() const { return m_name; }

private:
    Messenger *m_messenger;
    QString m_name;
};

class Engine;

// What a native plug-in gets when it registers: the messenger and the view it lives in.
class BREVLIN_ENGINE_EXPORT PluginRegistrar {
public:
    PluginRegistrar(Engine &engine, QString pluginName) : m_engine(&engine), m_name(std::move(pluginName)) {}
    Messenger &messenger();
    QQuickView *view();
    const QString &pluginName() const { return m_name; }

private:
    Engine *m_engine;
    QString m_name;
};

// What the application's entry gets from the engine.
class BREVLIN_ENGINE_EXPORT AppHost {
public:
    virtual ~AppHost() = default;
    virtual Messenger &messenger() = 0;
    virtual QQmlEngine &qmlEngine() = 0;
    virtual QQuickView &view() = 0;
    virtual const EngineProject &project() const = 0;
    // Hands the application's root to the view (attach and schedule the first frame).
    virtual void setRoot(const QUrl &qmlSource) = 0;
};

// The application library's entry point.
extern "C" {
using AppMainFunction = int (*)(AppHost *host);
}
inline constexpr const char *kAppMainSymbol = "brevlin_app_main";

class BREVLIN_ENGINE_EXPORT Engine : public QObject, private AppHost {
    Q_OBJECT
public:
    explicit Engine(EngineProject project, QObject *parent = nullptr);
    ~Engine() override;

    // Loads the application library and calls its entry. False (with lastError) when the library
    // or its entry cannot be loaded or the entry returns non-zero.
    bool run();
    // The same with an entry linked into this process instead of the library (the tests that
    // start the whole program in their own process).
    bool run(AppMainFunction entry);
    QString lastError() const { return m_lastError; }

    PluginRegistrar *registrarForPlugin(const QString &name);
    Messenger &messenger() override { return m_messenger; }
    QQuickView *hostView() { return m_view.get(); }
    const EngineProject &project() const override { return m_project; }
    bool hasRoot() const { return m_hasRoot; }

signals:
    // The application has attached its root: the first frame can be drawn as soon as the window
    // is shown. The runner shows the window on it.
    void firstFrameReady();
    // A frame has been drawn on screen for the first time.
    void firstFrameDrawn();

private:
    QQmlEngine &qmlEngine() override { return *m_view->engine(); }
    QQuickView &view() override { return *m_view; }
    void setRoot(const QUrl &qmlSource) override;
    void rootAttached();

    EngineProject m_project;
    Messenger m_messenger;
    std::unique_ptr<QQuickView> m_view;
    std::unique_ptr<QLibrary> m_library;
    std::map<QString, std::unique_ptr<PluginRegistrar>> m_registrars;
    QString m_lastError;
    bool m_hasRoot = false;
    bool m_firstFrameDrawn = false;
};

}  // namespace brevlin::engine
